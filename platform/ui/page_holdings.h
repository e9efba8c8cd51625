// PageHoldings: what a page's messages make belongs to the page. Native code that makes
// something lasting at a page's request (a bridge's handler, a page message's handler: a
// download, a file, a player, an opener) takes a holding of that page's holdings for it
// first. Each kind has a small bound, and past it the request is refused; when the page is
// stopped for its share (its account spent) or goes (no view shows a document on its
// account any more, or the account goes), every holding still taken is dropped: its
// owner's `drop` is called once, on a later pass of the main loop and on no page's account,
// and lets go of what it stands for (cancels the download, deletes the file, stops the
// player, forgets the opener). A holding let go by its owner first (the download ended, the
// page deleted its sound) counts no more. A stopped page's holdings refuse every later
// request; a page that went and is shown again starts afresh.
//
// Downloads go a few at once: startDownload starts one at once while fewer than
// kDownloadsAtOnce of the page's are under way, else keeps it waiting (kDownloadsWaiting at
// most, started in turn as others end) and refuses past that.
//
//   auto holdings = platform::PageHoldings::current();        // none: no page's work
//   std::shared_ptr<PageHoldings::Holding> held;
//   if (holdings && !(held = holdings->hold(PageHoldings::Kind::Player, [weak] { forget(weak); })))
//       return refuse("too many sounds");
//
// Work on no page's account (a reader's tap, the application's own schedule) has no page
// holdings; an owner that bounds such work the same way makes holdings of its own
// (std::make_shared<PageHoldings>()), whose holdings are dropped when they go. Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class PageAccount;

class PageHoldings : public std::enable_shared_from_this<PageHoldings> {
public:
    enum class Kind { Download, File, Player, Opener };
    static constexpr std::size_t kDownloadsAtOnce = 4;
    static constexpr std::size_t kDownloadsWaiting = 32;
    static constexpr std::size_t kFiles = 16;
    static constexpr std::size_t kPlayers = 4;
    static constexpr std::size_t kOpeners = 8;
    // The bound of a kind (for downloads, those under way).
    static std::size_t boundOf(Kind kind);

    PageHoldings() = default;
    explicit PageHoldings(std::weak_ptr<PageAccount> account) : account_(std::move(account)) {}
    ~PageHoldings();
    PageHoldings(const PageHoldings&) = delete;
    PageHoldings& operator=(const PageHoldings&) = delete;

    // The holdings of the page whose work runs now; none on no page's account.
    static std::shared_ptr<PageHoldings> current();

    class Holding {
    public:
        ~Holding();
        Holding(const Holding&) = delete;
        Holding& operator=(const Holding&) = delete;
        // The page was stopped or went: the owner's drop is called (or was).
        bool isDropped() const { return dropped_; }

    private:
        friend class PageHoldings;
        Holding(std::weak_ptr<PageHoldings> home, Kind kind, std::function<void()> drop)
            : home_(std::move(home)), kind_(kind), drop_(std::move(drop)) {}
        std::weak_ptr<PageHoldings> home_;
        Kind kind_;
        std::function<void()> drop_;
        bool dropped_ = false;
    };

    // One of `kind`, held while the owner keeps it; none when the page holds its bound of
    // that kind already or was stopped.
    std::shared_ptr<Holding> hold(Kind kind, std::function<void()> drop);
    // One of `kind` that stays the page's until it goes, though nothing holds it (an image a
    // page's message had cached): false, and nothing counted, past the bound.
    bool holdLasting(Kind kind);
    // Runs `start` with the holding that stands for its download, at once or once one of
    // the page's downloads ends; false (neither called) when too many wait already or the
    // page was stopped. `drop` is called instead of `start` for one still waiting when the
    // page is stopped or goes, and as the holding's drop for one under way.
    bool startDownload(std::function<void(std::shared_ptr<Holding>)> start, std::function<void()> drop);

    std::size_t count(Kind kind) const { return counts_[index(kind)]; }
    std::size_t downloadsWaiting() const { return waiting_.size(); }
    bool isStopped() const { return stopped_; }

    // The page is stopped for its share: all is dropped, and nothing more is held.
    void pageStopped();
    // The page went: all is dropped; the page may be shown again and hold afresh.
    void pageWent();

private:
    struct Waiting {
        std::function<void(std::shared_ptr<Holding>)> start;
        std::function<void()> drop;
    };
    static std::size_t index(Kind kind) { return std::size_t(kind); }
    std::shared_ptr<Holding> take(Kind kind, std::function<void()> drop);
    void letGo(Kind kind);
    void dropAll();
    void startWaitingDownload();

    std::weak_ptr<PageAccount> account_;
    std::array<std::size_t, 4> counts_{};
    std::array<std::size_t, 4> lasting_{};  // of counts_
    std::vector<std::weak_ptr<Holding>> held_;
    std::deque<Waiting> waiting_;
    bool stopped_ = false;
    bool startPosted_ = false;
};

}  // namespace platform
