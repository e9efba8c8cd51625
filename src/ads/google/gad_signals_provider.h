// GADSignalsProvider: the component that supplies the Google ad library's opaque signals:
// the expected publisher identifier, a request signal, a click signal, and touch
// recording. Its working is its own; the library relies only on what each call answers.
// The installed provider by default is the null one (nothing recorded, nothing supplied),
// with which every road of the library works. Tests install a recording double.
//
//   GADSignalsProvider::install(std::make_shared<RecordingSignals>());
//   ...
//   GADSignalsProvider::install(nullptr);   // the null provider again
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

class GADSignalsProvider {
public:
    virtual ~GADSignalsProvider() = default;

    // Start-up of an ad controller.
    virtual void gad_gig() {}
    // The publisher identifier expected for the supplied one, if the provider knows it.
    virtual std::optional<std::string> gad_pi(const std::string& client) { return std::nullopt; }
    // Fills `signal` with "name=value" and answers true to add it to a request.
    virtual bool gad_gmrs(std::string& signal) { return false; }
    // Fills `signal` with a bare query item for a click URL (given its "ai" value, if any).
    virtual bool gad_gmcs(const std::optional<std::string>& ai, std::string& signal) { return false; }
    // Touch recording: a touch began at (x, y) in whole points, a touch ended.
    virtual void gad_ghtbg(int x, int y, double timestamp) {}
    virtual void gad_ghteg(double timestamp) {}

    // The installed provider (the null one unless another was installed in this launch).
    static std::shared_ptr<GADSignalsProvider> shared();
    // Null installs the null provider.
    static void install(std::shared_ptr<GADSignalsProvider> provider);
};
