package org.tolvarin.wrapper.agent;

import java.io.IOException;
import java.io.InputStream;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashSet;
import java.util.List;
import java.util.Set;

import org.tolvarin.wrapper.ClassPattern;
import org.tolvarin.wrapper.LoadTimeOptions;
import org.tolvarin.wrapper.classfile.NativeScan;
import org.tolvarin.wrapper.common.Streams;
import org.tolvarin.wrapper.runtime.AgentAccess;

/**
 * The classes with natives that an include pattern names and the agent
 * could not wrap, since they were loaded before it: those loaded before it
 * started, counted, and those the hook loaded for itself, named (it never
 * wraps them: a wrapped class's static initializer could reach back into
 * them). Said at exit, once the counts are taken, since whether a class
 * declares natives is read from its class file, which loads and calls what
 * the program itself may not.
 */
final class EarlyClasses implements Runnable {
    private final LoadTimeOptions options;
    /** For each include, in order: the classes it names loaded before the start, then those the hook loaded. */
    private final List<List<Class<?>>> before = new ArrayList<>(), hook = new ArrayList<>();

    /** `before`: the classes loaded when the agent started; `afterHook`: once the hook was set up. */
    EarlyClasses(LoadTimeOptions options, Class<?>[] before, Class<?>[] afterHook) {
        this.options = options;
        Set<Class<?>> earlier = new HashSet<>(Arrays.asList(before));
        for (String include : options.includes()) {
            List<Class<?>> loadedBefore = new ArrayList<>(), loadedByHook = new ArrayList<>();
            for (Class<?> type : afterHook) {
                String name = type.getName();
                if (type.isArray() || !ClassPattern.covers(include, name) || ClassPattern.first(options.wrapping().excludes(), name) != null) {
                    continue;
                }
                (earlier.contains(type) ? loadedBefore : loadedByHook).add(type);
            }
            this.before.add(loadedBefore);
            this.hook.add(loadedByHook);
        }
    }

    @Override
    public void run() {
        for (int i = 0; i < options.includes().size(); ++i) {
            String include = options.includes().get(i);
            int count = 0;
            for (Class<?> type : before.get(i)) count += declaresNatives(type) ? 1 : 0;
            if (count > 0) {
                AgentAccess.note(new StringBuilder("include=").append(include).append(": ").append(count)
                    .append(count == 1 ? " class with natives it names was" : " classes with natives it names were")
                    .append(" loaded before the agent started, so not wrapped").toString(), null);
            }
            List<String> used = new ArrayList<>();
            for (Class<?> type : hook.get(i)) {
                if (declaresNatives(type)) used.add(type.getName());
            }
            used.sort(null);
            for (String name : used) {
                AgentAccess.note("include=" + include + ": not wrapped, since the tool's counters use them", name);
            }
        }
    }

    /** Whether a loaded class declares natives, by its class file; true where that cannot be read. */
    private static boolean declaresNatives(Class<?> type) {
        String file = type.getName().substring(type.getName().lastIndexOf('.') + 1) + ".class";
        try (InputStream in = type.getResourceAsStream(file)) {
            return in == null || NativeScan.declaresNatives(Streams.readAll(in));
        } catch (IOException | RuntimeException e) {
            return true;
        }
    }
}
