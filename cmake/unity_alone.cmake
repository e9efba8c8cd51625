# Sources that compile alone in a unity build (see varnex_target_sources): each defines a
# name of its own (in an anonymous namespace, or a static function) that another file of the
# same target defines too, or has a using directive at file scope, which would reach the
# files after it in a batch. Giving such names one home (or names that differ) and
# qualifying the names takes a file off the list.
set(VARNEX_UNITY_ALONE
)
