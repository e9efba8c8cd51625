// The tracking queue shared by processes: one of them sets the file aside (as it does when
// it finds damage) while the others hold connections to it; their later events go into the
// new file at the path, not into the one moved away.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "platform/foundation/file_system.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/strings.h"
#include "src/ads/medialets/analytics/medialets_tracked_event_database.h"
#include "tests/src/ads/medialets/analytics/medialets_test.h"

namespace {

std::string queueFile() { return platform::Sandbox::libraryDirectory() + "/Medialets/MMTracking/MMTracking.sql"; }

// The event types of the file's rows.
std::set<std::string> typesIn(const std::string& path) {
    std::set<std::string> types;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        sqlite3_exec(
            db, "SELECT eventType FROM v2TrackedEvents;",
            [](void* out, int, char** values, char**) {
                static_cast<std::set<std::string>*>(out)->insert(values[0] ? values[0] : "");
                return 0;
            },
            &types, nullptr);
    sqlite3_close(db);
    return types;
}

// A writer in a process of its own, which does one step each time the test says so: open
// the queue, track a batch of events, track another batch and end. It writes the events it
// was told were tracked to a file, one per line.
class WriterProcess {
public:
    static constexpr int kBatch = 20;

    WriterProcess(std::string name, std::string toldFile) : name_(std::move(name)), toldFile_(std::move(toldFile)) {
        EXPECT_EQ(::pipe(steps_), 0);
        EXPECT_EQ(::pipe(done_), 0);
        pid_ = ::fork();
        if (pid_ == 0) ::_exit(run());
        ::close(steps_[0]);
        ::close(done_[1]);
    }
    ~WriterProcess() {
        ::close(steps_[1]);
        ::close(done_[0]);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }

    // Lets the writer do its next step and waits until it has.
    bool step() {
        char go = 1, ack = 0;
        return ::write(steps_[1], &go, 1) == 1 && ::read(done_[0], &ack, 1) == 1;
    }
    bool ended() {
        int status = 0;
        bool exited = ::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        pid_ = -1;
        return exited;
    }
    std::vector<std::string> told() const {
        std::vector<std::string> lines;
        for (std::string& line : platform::split(platform::readFileString(toldFile_).value_or(""), "\n"))
            if (!line.empty()) lines.push_back(std::move(line));
        return lines;
    }

private:
    int run() {
        ::close(steps_[1]);
        ::close(done_[0]);
        std::string told;
        auto next = [&] {
            char go = 0;
            return ::read(steps_[0], &go, 1) == 1;
        };
        auto done = [&] {
            char ack = 1;
            return ::write(done_[1], &ack, 1) == 1;
        };
        if (!next()) return 1;
        MedialetsTrackedEventDatabase queue;
        if (!done()) return 1;
        for (const char* batch : {"before", "after"}) {
            if (!next()) return 1;
            for (int i = 0; i < kBatch; ++i) {
                MedialetsTrackedEvent event;
                event.eventType = name_ + " " + batch + " " + std::to_string(i);
                event.timestamp = platform::Date::now();
                if (queue.insertTrackedEventToQueue(event)) told += *event.eventType + "\n";
            }
            if (!platform::writeFileAtomically(toldFile_, std::string_view(told)) || !done()) return 1;
        }
        return 0;
    }

    std::string name_;
    std::string toldFile_;
    int steps_[2] = {-1, -1};
    int done_[2] = {-1, -1};
    pid_t pid_ = -1;
};

}  // namespace

class QueueProcessesTest : public MedialetsTest {};

TEST_F(QueueProcessesTest, WritersFollowTheFileWhenAnotherProcessSetsItAside) {
    const std::string tmp = platform::Sandbox::temporaryDirectory();
    WriterProcess first("first", tmp + "/first.told"), second("second", tmp + "/second.told");
    // One at a time, so no step waits for another's lock.
    for (WriterProcess* writer : {&first, &second}) ASSERT_TRUE(writer->step());  // opened
    for (WriterProcess* writer : {&first, &second}) ASSERT_TRUE(writer->step());  // the first batch

    // Another process sets the file aside, as on damage, and starts a new one at the path.
    ASSERT_TRUE(platform::moveItem(queueFile(), queueFile() + ".damaged"));
    {
        MedialetsTrackedEventDatabase setter;
        MedialetsTrackedEvent event;
        event.eventType = "setter";
        event.timestamp = platform::Date::now();
        ASSERT_TRUE(setter.insertTrackedEventToQueue(event));
    }

    for (WriterProcess* writer : {&first, &second}) ASSERT_TRUE(writer->step());  // the second batch
    const std::set<std::string> moved = typesIn(queueFile() + ".damaged"), current = typesIn(queueFile());
    for (WriterProcess* writer : {&first, &second}) {
        ASSERT_TRUE(writer->ended());
        const std::vector<std::string> told = writer->told();
        EXPECT_EQ(told.size(), std::size_t(2 * WriterProcess::kBatch)) << "every event was tracked";
        for (const std::string& type : told) {
            // What came before the setting aside went with the file (and is salvaged from
            // there); what came after is in the new file.
            const bool before = type.find(" before ") != std::string::npos;
            EXPECT_TRUE((before ? moved : current).count(type)) << type;
        }
    }
    EXPECT_TRUE(current.count("setter"));
}
