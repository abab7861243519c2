package org.tolvarin.wrapper.rewrite;

import java.util.HashMap;
import java.util.Map;

import org.tolvarin.wrapper.classfile.ConstantPool;

/**
 * The constants a rewrite adds, after the class's own, which keep their
 * indices: so that nothing the class holds moves. Each is added once; the
 * class's own are not searched (that would decode every text of the pool
 * for a saving of a few dozen entries).
 */
final class NewConstants {
    private static final int UTF8 = 1, INTEGER = 3, LONG = 5, CLASS = 7, STRING = 8, FIELD = 9, METHOD = 10,
        NAME_AND_TYPE = 12;
    /** The most entries a constant pool holds (its count is a u2, one more than its entries). */
    static final int LIMIT = 0xFFFF;

    private final Bytes entries;
    /** The texts added, by text; every other entry by its tag and its one or two indices or its value. */
    private final Map<String, Integer> texts;
    private final Map<Long, Integer> refs;
    private final Map<Long, Integer> values = new HashMap<>();
    private int next;

    /** Constants after the `count` - 1 of a class's own. */
    NewConstants(int count) {
        this(count, 1024, 16);
    }

    /**
     * Constants after the `count` - 1 of a class's own, with room for about
     * `bytes` of entries and `texts` texts: a class of many natives adds
     * thousands, and a table grown a step at a time copies and rehashes it
     * all at each step, in the interpreter at load time.
     */
    NewConstants(int count, int bytes, int texts) {
        next = count;
        entries = new Bytes(bytes);
        this.texts = new HashMap<>(texts * 4 / 3 + 1);
        refs = new HashMap<>(texts * 8 / 3 + 1);
    }

    int count() {
        return next;
    }

    Bytes bytes() {
        return entries;
    }

    int utf8(String text) {
        Integer index = texts.get(text);
        if (index != null) return index;
        entries.u1(UTF8).utf8(text);
        return add(texts, text, 1);
    }

    int classRef(String internalName) {
        return ref(CLASS, utf8(internalName), 0);
    }

    int string(String text) {
        return ref(STRING, utf8(text), 0);
    }

    int integer(int value) {
        // Ints and longs apart: an int's key is its value with the int's tag above it.
        Long key = mixed((long) INTEGER << 32 | value & 0xFFFFFFFFL);
        Integer index = refs.get(key);
        if (index != null) return index;
        entries.u1(INTEGER).u4(value);
        return add(refs, key, 1);
    }

    int longValue(long value) {
        Integer index = values.get(value);
        if (index != null) return index;
        entries.u1(LONG).u4((int) (value >>> 32)).u4((int) value);
        return add(values, value, 2);
    }

    /** A module, by its name (java.base). */
    int module(String name) {
        return ref(ConstantPool.MODULE, utf8(name), 0);
    }

    /** A package, by its internal name (java/lang). */
    int packageRef(String internalName) {
        return ref(ConstantPool.PACKAGE, utf8(internalName), 0);
    }

    int nameAndType(int name, int descriptor) {
        return ref(NAME_AND_TYPE, name, descriptor);
    }

    int field(int owner, String name, String descriptor) {
        return ref(FIELD, owner, nameAndType(utf8(name), utf8(descriptor)));
    }

    int method(int owner, int name, int descriptor) {
        return ref(METHOD, owner, nameAndType(name, descriptor));
    }

    int method(String owner, String name, String descriptor) {
        return method(classRef(owner), utf8(name), utf8(descriptor));
    }

    /**
     * An entry of one index (`second` 0) or two: keyed by its tag and its
     * indices, each of 24 bits (a pool holds fewer entries, even past its
     * limit, before the rewrite is refused).
     */
    private int ref(int tag, int first, int second) {
        Long key = mixed((long) tag << 48 | (long) first << 24 | second);
        Integer index = refs.get(key);
        if (index != null) return index;
        entries.u1(tag).u2(first);
        if (tag == FIELD || tag == METHOD || tag == NAME_AND_TYPE) entries.u2(second);
        return add(refs, key, 1);
    }

    /**
     * A key of the references' map, its bits mixed: Long's hash folds the
     * two halves, so that keys which differ in one index only (a class's
     * names and types of one descriptor) fall into a few buckets, which at
     * thousands of entries the map turns into trees. An odd multiplier keeps
     * every key apart.
     */
    private static long mixed(long key) {
        return key * 0x9E3779B97F4A7C15L;
    }

    private <K> int add(Map<K, Integer> added, K key, int slots) {
        int index = next;
        next += slots;
        // Past the limit the indices no longer fit: the rewrite is refused once all are added.
        added.put(key, index);
        return index;
    }
}
