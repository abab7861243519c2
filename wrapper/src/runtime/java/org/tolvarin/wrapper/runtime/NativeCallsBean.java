package org.tolvarin.wrapper.runtime;

import java.io.IOException;
import java.lang.management.ManagementFactory;
import java.util.ArrayList;
import java.util.List;

import javax.management.Attribute;
import javax.management.AttributeList;
import javax.management.AttributeNotFoundException;
import javax.management.DynamicMBean;
import javax.management.MBeanException;
import javax.management.MBeanInfo;
import javax.management.MBeanNotificationInfo;
import javax.management.MBeanOperationInfo;
import javax.management.ObjectName;
import javax.management.ReflectionException;
import javax.management.openmbean.CompositeDataSupport;
import javax.management.openmbean.CompositeType;
import javax.management.openmbean.OpenDataException;
import javax.management.openmbean.OpenMBeanAttributeInfoSupport;
import javax.management.openmbean.OpenMBeanConstructorInfoSupport;
import javax.management.openmbean.OpenMBeanInfoSupport;
import javax.management.openmbean.OpenMBeanOperationInfoSupport;
import javax.management.openmbean.OpenMBeanParameterInfoSupport;
import javax.management.openmbean.OpenType;
import javax.management.openmbean.SimpleType;
import javax.management.openmbean.TabularDataSupport;
import javax.management.openmbean.TabularType;

/**
 * The MBean {@value #NAME}, where it is asked for ({@code jmx} at load time,
 * {@code -Dtolvarin.jmx=true} at build time): the counts so far, read live
 * in the platform MBean server (JConsole, VisualVM, Mission Control, a JMX
 * exporter), with {@code reset()} and {@code dump(path)}. Registered once per
 * VM, by the holder of the registry, off the program's start.
 *
 * <p>This class names no type of java.management in its supertypes, fields
 * or methods' signatures, so that it loads wherever the runtime does: in a
 * named module that does not read java.management, and in a run-time image
 * without it. The MBean itself, {@link OpenMBean}, a {@code DynamicMBean} of
 * open types only, is loaded only once the VM is known to have
 * java.management and this copy's module reads it.
 */
final class NativeCallsBean {
    /** The MBean's name. */
    static final String NAME = "org.tolvarin:type=NativeCalls";

    private NativeCallsBean() {}

    /**
     * Registers the MBean; where there can be none, one line on standard
     * error says why, and the program runs on. Never throws.
     */
    static void register() {
        String why;
        if (Boolean.FALSE.equals(NativeCalls.reads("java.management"))) {
            why = "the VM has no module java.management (a run-time image without it, or a program on the module "
                  + "path that needs none of it: --add-modules java.management)";
        } else {
            try {
                OpenMBean.register();
                return;
            } catch (Exception | LinkageError e) {
                why = String.valueOf(e);
            }
        }
        NativeCallsReport.stderr("NativeWrapper: jmx: no MBean " + NAME + ", since " + why + "\n");
    }

    /** The MBean: its attributes and operations, each read from a snapshot of the registry. */
    static final class OpenMBean implements DynamicMBean {
        private static final String[] ATTRIBUTES = {"Calls", "Nanos", "NativesWrapped", "NativesCalled", "Timed",
                                                    "Natives"};
        private static final String[] COLUMNS = {"origin", "class", "method", "descriptor", "signature", "version",
                                                 "calls", "nanos"};
        private static final String[] INDEX = {"origin", "class", "method", "descriptor", "version"};

        private final CompositeType row;
        private final TabularType table;
        private final MBeanInfo info;

        OpenMBean() throws OpenDataException {
            String[] about = {"The report block: the jar, folder or module of the class", "The class's binary name",
                              "The native method's name", "Its descriptor, as in the class file",
                              "The method as the Java source names it", "1, or which other class file of that name "
                              + "and origin, in the order they were loaded", "The calls so far",
                              "The time in the native so far (ns), 0 without time"};
            OpenType<?>[] types = {SimpleType.STRING, SimpleType.STRING, SimpleType.STRING, SimpleType.STRING,
                                   SimpleType.STRING, SimpleType.INTEGER, SimpleType.LONG, SimpleType.LONG};
            row = new CompositeType("org.tolvarin.NativeCall", "A native method called", COLUMNS, about, types);
            table = new TabularType("org.tolvarin.NativeCalls", "The natives called so far", row, INDEX);
            OpenMBeanAttributeInfoSupport[] attributes = {
                attribute(ATTRIBUTES[0], "The calls of every native so far", SimpleType.LONG),
                attribute(ATTRIBUTES[1], "The time in the natives so far (ns), of those wrapped with time", SimpleType.LONG),
                attribute(ATTRIBUTES[2], "How many natives were wrapped, in the classes initialised so far", SimpleType.INTEGER),
                attribute(ATTRIBUTES[3], "How many of them were called so far", SimpleType.INTEGER),
                attribute(ATTRIBUTES[4], "Whether a class was wrapped with time", SimpleType.BOOLEAN),
                attribute(ATTRIBUTES[5], "The natives called so far, with their calls and time", table),
            };
            OpenMBeanOperationInfoSupport[] operations = {
                new OpenMBeanOperationInfoSupport("reset", "Every counter back to zero: the reports, at exit too, "
                                                  + "count from now", new OpenMBeanParameterInfoSupport[0],
                                                  SimpleType.VOID, MBeanOperationInfo.ACTION),
                new OpenMBeanOperationInfoSupport("dump", "A report now, to the file, in the form its name asks for",
                                                  new OpenMBeanParameterInfoSupport[] {
                                                      new OpenMBeanParameterInfoSupport("path", "The report's file",
                                                                                        SimpleType.STRING)},
                                                  SimpleType.VOID, MBeanOperationInfo.ACTION),
            };
            info = new OpenMBeanInfoSupport(NativeCallsBean.class.getName(), "The native calls counted by tolvarin",
                                            attributes, new OpenMBeanConstructorInfoSupport[0], operations,
                                            new MBeanNotificationInfo[0]);
        }

        private static OpenMBeanAttributeInfoSupport attribute(String name, String about, OpenType<?> type) {
            return new OpenMBeanAttributeInfoSupport(name, about, type, true, false, type == SimpleType.BOOLEAN);
        }

        /** Registers one in the platform MBean server. */
        static void register() throws Exception {
            ManagementFactory.getPlatformMBeanServer().registerMBean(new OpenMBean(), new ObjectName(NAME));
        }

        @Override
        public MBeanInfo getMBeanInfo() {
            return info;
        }

        @Override
        public Object getAttribute(String name) throws AttributeNotFoundException, MBeanException {
            return values(NativeCallsReport.snapshot(false), new String[] {name}, true).get(0);
        }

        @Override
        public AttributeList getAttributes(String[] names) {
            try {
                List<Object> values = values(NativeCallsReport.snapshot(false), names, false);
                AttributeList list = new AttributeList();
                for (int i = 0; i < names.length; ++i) {
                    if (values.get(i) != null) list.add(new Attribute(names[i], values.get(i)));
                }
                return list;
            } catch (AttributeNotFoundException | MBeanException e) {
                throw new IllegalStateException(e);  // not thrown where unknown names are left out
            }
        }

        /** The values of these attributes in one snapshot; an unknown one thrown, or else null. */
        private List<Object> values(NativeCallsReport.Snapshot snapshot, String[] names, boolean strict)
            throws AttributeNotFoundException, MBeanException {
            long calls = 0, nanos = 0;
            for (NativeCallsReport.Native one : snapshot.natives) {
                calls += one.calls;
                nanos += one.nanos;
            }
            List<Object> values = new ArrayList<Object>();
            for (String name : names) {
                if (ATTRIBUTES[0].equals(name)) {
                    values.add(calls);
                } else if (ATTRIBUTES[1].equals(name)) {
                    values.add(nanos);
                } else if (ATTRIBUTES[2].equals(name)) {
                    values.add(snapshot.wrapped);
                } else if (ATTRIBUTES[3].equals(name)) {
                    values.add(snapshot.natives.size());
                } else if (ATTRIBUTES[4].equals(name)) {
                    values.add(snapshot.timed);
                } else if (ATTRIBUTES[5].equals(name)) {
                    values.add(table(snapshot));
                } else if (strict) {
                    throw new AttributeNotFoundException(name);
                } else {
                    values.add(null);
                }
            }
            return values;
        }

        /** The natives called, a row each. */
        private TabularDataSupport table(NativeCallsReport.Snapshot snapshot) throws MBeanException {
            TabularDataSupport rows = new TabularDataSupport(table);
            try {
                for (NativeCallsReport.Native one : snapshot.natives) {
                    rows.put(new CompositeDataSupport(row, COLUMNS, new Object[] {
                        one.origin, one.owner, one.name, one.descriptor, one.signature(), one.version, one.calls,
                        one.nanos}));
                }
            } catch (OpenDataException e) {
                throw new MBeanException(e);
            }
            return rows;
        }

        @Override
        public void setAttribute(Attribute attribute) throws AttributeNotFoundException {
            throw new AttributeNotFoundException(attribute.getName() + ": read-only");
        }

        @Override
        public AttributeList setAttributes(AttributeList attributes) {
            return new AttributeList();
        }

        @Override
        public Object invoke(String operation, Object[] arguments, String[] signature)
            throws MBeanException, ReflectionException {
            int given = arguments == null ? 0 : arguments.length;
            if ("reset".equals(operation) && given == 0) {
                NativeCallsReport.reset();
                return null;
            }
            if ("dump".equals(operation) && given == 1 && arguments[0] instanceof String) {
                String path = (String) arguments[0];
                if (!NativeCallsReport.dump(path)) {
                    throw new MBeanException(new IOException(path + ": not written (the program's standard "
                                                                      + "error says why)"));
                }
                return null;
            }
            throw new ReflectionException(new NoSuchMethodException(operation + ", with " + given + " arguments"));
        }
    }
}
