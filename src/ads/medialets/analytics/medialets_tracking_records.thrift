// The tracking upload: a BroadcastData envelope holding Run records, which hold Event and
// AdEvent records. Every field is optional: a record writes only the fields that are set,
// and reads whatever fields it knows, skipping the rest. Field ids and types are the wire
// format the tracking server reads; never renumber them.

namespace cpp medialets

struct MMNumberData {
  1: optional string key,
  2: optional double value,
}

struct MMStringData {
  1: optional string key,
  2: optional string value,
}

struct MMAdEventURL {
  1: optional i16 id,
  2: optional string url,
  3: optional i16 visitCount,
}

struct MMAdEventBreadcrumb {
  1: optional i16 urlID,
  2: optional double duration,
  3: optional string viewStart,
}

struct Event {
  1: optional string eventID,
  2: optional string key,
  3: optional string time,
  4: optional i32 conn,
  5: optional i16 countHr,
  6: optional i16 countDay,
  7: optional i16 countMon,
  8: optional double lat,
  9: optional double lon,
  10: optional double alt,
  11: optional i16 uCount,
  12: optional i16 uDur,
  13: optional map<string, string> uDict,
  14: optional double horizontalAccuracy,
  15: optional double verticalAccuracy,
  16: optional list<MMStringData> stringValues,
  17: optional list<MMNumberData> numericValues,
  18: optional list<MMNumberData> durationValues,
  19: optional double direction,
  20: optional double directionAccuracy,
}

struct AdEvent {
  1: optional string eventID,
  2: optional string key,
  3: optional string time,
  4: optional string adID,
  5: optional i32 conn,
  6: optional double lat,
  7: optional double lon,
  8: optional double alt,
  9: optional i16 uCount,
  10: optional i16 uDur,
  11: optional map<string, string> uDict,
  12: optional double horizontalAccuracy,
  13: optional double verticalAccuracy,
  14: optional map<string, i16> urlCounts,
  15: optional i32 adExit,
  16: optional i16 countHr,
  17: optional i16 countDay,
  18: optional i16 countMon,
  19: optional list<MMStringData> stringValues,
  20: optional list<MMNumberData> numericValues,
  21: optional list<MMAdEventBreadcrumb> breadcrumbs,
  22: optional list<MMAdEventURL> visitedAdEventLinks,
  23: optional list<MMNumberData> durationValues,
  24: optional double direction,
  25: optional double directionAccuracy,
  26: optional string adSlotName,
  27: optional string adVersion,
  28: optional string adChildAdID,
  29: optional string adParentAdID,
  30: optional i16 adIsAClone,
}

struct Run {
  1: optional string id,
  2: optional string appVersion,
  3: optional i64 interval,
  4: optional string start,
  5: optional i16 dur,
  6: optional bool abEnd,
  7: optional bool first,
  8: optional bool firstHr,
  9: optional bool firstDay,
  10: optional bool firstMon,
  11: optional i16 countHr,
  12: optional i16 countDay,
  13: optional i16 countMon,
  14: optional list<AdEvent> adEvents,
  15: optional list<Event> events,
  16: optional string systemVersion,
  17: optional string rev,
}

struct BroadcastData {
  1: optional string time,
  2: optional bool locTrOn,
  3: optional bool locSrvOn,
  4: optional double lat,
  5: optional double lon,
  6: optional double alt,
  7: optional double horizontalAccuracy,
  8: optional double verticalAccuracy,
  9: optional list<Run> runs,
  10: optional string rev,
}
