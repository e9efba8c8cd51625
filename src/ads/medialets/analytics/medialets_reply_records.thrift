// The servers' replies: the tracking server's answer to an upload (ECActionResponse) and the
// ad server's slot-zero reply (MMSlotZeroResponse with its ad downloads). Every field is
// optional; unknown ids are skipped, so newer servers may add fields. Never renumber.

namespace cpp medialets

struct ECActionResponse {
  1: optional list<string> receivedEvents,
  2: optional list<string> receivedAdEvents,
  3: optional i32 minBroadcastInterval,
  4: optional string broadcastURL,
  5: optional string clientToken,
  6: optional string appTok,
  7: optional string devTok,
  8: optional string debugMessage,
  9: optional string userMessage,
  10: optional string userMessageURL,
  11: optional bool shutdown,
  12: optional bool kill,
  13: optional bool dcEnabled,
  14: optional list<string> receivedRuns,
  15: optional list<string> adInstructions,
}

struct MMAdUpdate {
  1: optional i16 adVersion,
  2: optional string updateBundleURL,
}

struct MMAdControl {
  1: optional string adControl,
}

// closebuttonID of the ad download never travels, so it is not part of the record here.
struct MMAdDownload {
  1: optional string adID,
  2: optional i16 adVersion,
  3: optional string bundleURL,
  4: optional list<MMAdUpdate> updates,
  5: optional string adControlPlist,
  6: optional MMAdControl adControl,
}

struct MMSlotZeroResponse {
  1: optional list<MMAdDownload> adDownloads,
}
