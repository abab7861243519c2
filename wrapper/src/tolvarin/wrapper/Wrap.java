package tolvarin.wrapper;

/**
 * What a class is wrapped with: the hook's internal name, the name of the jar
 * (or folder) it was wrapped in, for the report, the serialVersionUID to
 * declare (or null where the class declares one), and the internal name of
 * the Flight Recorder event class (or null: without --jfr).
 */
record Wrap(String hook, String jar, Long serialVersionUid, String event) {}
