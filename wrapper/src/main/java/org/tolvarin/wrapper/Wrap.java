package org.tolvarin.wrapper;

/**
 * What a class is wrapped with: the hook's internal name, the name of the jar
 * (or folder) it was wrapped in, for the report, the serialVersionUID to
 * declare (or null where the class declares one), the internal name of the
 * Flight Recorder event class (or null: without --jfr), and the names of the
 * fields the tool adds: the array of counters (the i-th wrapped native's at
 * index i) and the flag of whether to record, each unused by the class's own
 * fields.
 */
record Wrap(String hook, String jar, Long serialVersionUid, String event, String counter, String recording) {}
