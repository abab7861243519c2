package org.tolvarin.wrapper.report;

import java.util.Arrays;
import java.util.List;
import java.util.Map;

/**
 * One JSON object of a report, read field by field as the schema has it:
 * what is missing, of the wrong kind or out of range is refused naming the
 * field where it is ({@code natives[3]: no "calls"},
 * {@code runs[0].pid: not an integer or null}), and so is a field the
 * schema does not know.
 */
final class Fields {
    /** A report that is JSON but not one of this layout: what and where, in one line. */
    static final class Refused extends Exception {
        private static final long serialVersionUID = 1L;

        Refused(String message) {
            super(message);
        }
    }

    private final String where;
    private final Map<String, Object> members;

    @SuppressWarnings("unchecked")
    Fields(String where, Object value) throws Refused {
        if (!(value instanceof Map)) throw new Refused(where + ": not an object");
        this.where = where;
        this.members = (Map<String, Object>) value;
    }

    /** Where a field of this object is: its name, after this object's place. */
    String at(String key) {
        return where.isEmpty() ? key : where + "." + key;
    }

    /** Refuses a field the schema does not name. */
    void only(String... keys) throws Refused {
        for (String key : members.keySet()) {
            if (!Arrays.asList(keys).contains(key)) {
                throw new Refused((where.isEmpty() ? "" : where + ": ") + "a field \"" + Shown.printable(key)
                                  + "\" that format " + Report.FORMAT + " does not have");
            }
        }
    }

    boolean has(String key) {
        return members.containsKey(key);
    }

    Object need(String key) throws Refused {
        if (!members.containsKey(key)) throw new Refused((where.isEmpty() ? "" : where + ": ") + "no \"" + key + "\"");
        return members.get(key);
    }

    String string(String key) throws Refused {
        Object value = need(key);
        if (!(value instanceof String)) throw new Refused(at(key) + ": not a string");
        return (String) value;
    }

    String stringOrNull(String key) throws Refused {
        Object value = need(key);
        if (value != null && !(value instanceof String)) throw new Refused(at(key) + ": not a string or null");
        return (String) value;
    }

    boolean bool(String key) throws Refused {
        Object value = need(key);
        if (!(value instanceof Boolean)) throw new Refused(at(key) + ": not true or false");
        return (Boolean) value;
    }

    /** An integer of at least `least`. */
    long integer(String key, long least) throws Refused {
        return Fields.integer(at(key), need(key), least);
    }

    Long integerOrNull(String key) throws Refused {
        Object value = need(key);
        Long integer = value instanceof Json.Number ? ((Json.Number) value).integer() : null;
        if (value != null && integer == null) throw new Refused(at(key) + ": not an integer or null");
        return integer;
    }

    List<Object> array(String key) throws Refused {
        return Fields.array(at(key), need(key));
    }

    Fields object(String key) throws Refused {
        return new Fields(at(key), need(key));
    }

    /** An integer of at least `least`, at `where`. */
    static long integer(String where, Object value, long least) throws Refused {
        Long integer = value instanceof Json.Number ? ((Json.Number) value).integer() : null;
        if (integer == null || integer < least) throw new Refused(where + ": not an integer of at least " + least);
        return integer;
    }

    @SuppressWarnings("unchecked")
    static List<Object> array(String where, Object value) throws Refused {
        if (!(value instanceof List)) throw new Refused(where + ": not an array");
        return (List<Object>) value;
    }

    /** An ISO 8601 date and time as RFC 3339 has it (2027-01-03T20:00:00.000Z, or an offset), or a refusal. */
    String dateTime(String key) throws Refused {
        String text = string(key);
        if (!isDateTime(text)) throw new Refused(at(key) + ": not a date and time (2027-01-03T20:00:00.000Z)");
        return text;
    }

    static boolean isDateTime(String text) {
        String shape = "dddd-dd-ddTdd:dd:dd";
        if (text.length() < shape.length() + 1) return false;
        for (int i = 0; i < shape.length(); ++i) {
            char want = shape.charAt(i), c = text.charAt(i);
            if (want == 'd' ? c < '0' || c > '9' : want == 'T' ? c != 'T' && c != 't' : c != want) return false;
        }
        int at = shape.length();
        if (text.charAt(at) == '.') {
            int digits = ++at;
            while (at < text.length() && text.charAt(at) >= '0' && text.charAt(at) <= '9') ++at;
            if (at == digits) return false;
        }
        String zone = text.substring(at);
        boolean offset = zone.length() == 6 && (zone.charAt(0) == '+' || zone.charAt(0) == '-') && zone.charAt(3) == ':'
                         && isDateTime("2000-01-01T" + zone.substring(1) + ":00Z");
        return (zone.equals("Z") || zone.equals("z") || offset) && inRange(text, 5, 1, 12) && inRange(text, 8, 1, 31)
               && inRange(text, 11, 0, 23) && inRange(text, 14, 0, 59) && inRange(text, 17, 0, 60);
    }

    private static boolean inRange(String text, int at, int least, int most) {
        int value = (text.charAt(at) - '0') * 10 + text.charAt(at + 1) - '0';
        return value >= least && value <= most;
    }
}
