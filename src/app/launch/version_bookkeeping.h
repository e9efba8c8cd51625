// Version bookkeeping at launch: the feed archives are wiped when the application was
// updated (the bundle's CFBundleVersion differs from the stored "version_preference", or
// none is stored) and when the user set "reset_preference" (which is then set back to
// NO). The bundle version, the configuration's build number (`build`.`pk`, as text) and
// the Info.plist's CVSVNRevision are stored every launch. The photo archive stays.
//
// Main thread, during launch.
#pragma once

#include "platform/foundation/value.h"

void updateVersionBookkeeping(const platform::Value& plist);
