# Sources that compile alone in a unity build (see varnex_target_sources): each defines a
# name of its own (in an anonymous namespace, or a static function) that another file of the
# same target defines too, or has a using directive at file scope, which would reach the
# files after it in a batch. Giving such names one home (or names that differ) and
# qualifying the names takes a file off the list.
set(VARNEX_UNITY_ALONE
  tests/src/app/feeds/feed_parsers_test.cpp
  tests/src/app/screens/entry/entry_view_controller_test.cpp
  tests/src/app/screens/feed_list/feed_list_rows_test.cpp
  tests/src/app/screens/feed_list/feed_list_screen_test.cpp
  tests/src/app/screens/feed_list/feed_thumbnails_test.cpp
  tests/src/app/screens/geo/geo_feed_test.cpp
  tests/src/app/screens/message/message_screens_test.cpp
  tests/src/app/screens/photos/photo_album_test.cpp
  tests/src/app/screens/splash_view_controller_test.cpp
  tests/src/app/screens/web/webpage_view_controller_test.cpp
)
