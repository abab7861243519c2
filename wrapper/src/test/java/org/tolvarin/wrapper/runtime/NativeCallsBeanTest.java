package org.tolvarin.wrapper.runtime;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.atomic.AtomicLongArray;

import javax.management.AttributeNotFoundException;
import javax.management.MBeanAttributeInfo;
import javax.management.ReflectionException;
import javax.management.openmbean.CompositeData;
import javax.management.openmbean.OpenMBeanAttributeInfo;
import javax.management.openmbean.OpenMBeanInfo;
import javax.management.openmbean.TabularData;

import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * The MBean's attributes and operations from a registry of this VM: a class
 * of two natives, one of them called, with time, under an origin of its own
 * (the registry is the VM's, which other tests may add to).
 */
class NativeCallsBeanTest {
    private static final String ORIGIN = "bean-test.jar";

    @BeforeAll
    static void noReportAtExit() {
        NativeCallsReport.atLoadTime("none", 0, false, null);
    }

    /** This origin's rows of the table: class, method, descriptor, signature, version, calls, whether timed. */
    private static List<String> rows(NativeCallsBean.OpenMBean bean) throws Exception {
        List<String> rows = new ArrayList<>();
        for (Object value : ((TabularData) bean.getAttribute("Natives")).values()) {
            CompositeData row = (CompositeData) value;
            if (!ORIGIN.equals(row.get("origin"))) continue;
            rows.add(row.get("class") + "|" + row.get("method") + "|" + row.get("descriptor") + "|" + row.get("signature")
                     + "|" + row.get("version") + "|" + row.get("calls") + "|" + ((Long) row.get("nanos") > 0));
        }
        return rows;
    }

    @Test
    void itsTableHoldsTheNativesCalledAndResetAndDumpWork(@TempDir Path dir) throws Exception {
        AtomicLongArray counters = NativeCalls.timedCounters(ORIGIN, "a.B", "f", "quick\n(I)I\nnever\n([J)V\n");
        for (int i = 0; i < 3; ++i) {
            NativeCalls.count(counters, 0);
            NativeCalls.add(counters, 2, 1000);
        }
        NativeCallsBean.OpenMBean bean = new NativeCallsBean.OpenMBean();
        assertEquals(List.of("a.B|quick|(I)I|a.B.quick(int)|1|3|true"), rows(bean));
        assertTrue((Long) bean.getAttribute("Calls") >= 3);
        assertTrue((Long) bean.getAttribute("Nanos") >= 3000);
        assertTrue((Integer) bean.getAttribute("NativesWrapped") >= 2);
        assertEquals(true, bean.getAttribute("Timed"));

        NativeCalls.count(counters, 0);
        bean.invoke("dump", new Object[] {dir.resolve("dump.json").toString()}, new String[] {String.class.getName()});
        String json = Files.readString(dir.resolve("dump.json"));
        assertTrue(json.contains("\"ended\": false"), json);
        assertTrue(json.contains("\"origin\": \"bean-test.jar\", \"class\": \"a.B\", \"name\": \"quick\""), json);

        bean.invoke("reset", new Object[0], new String[0]);
        assertEquals(List.of(), rows(bean));
        NativeCalls.count(counters, 0);
        assertEquals(List.of("a.B|quick|(I)I|a.B.quick(int)|1|1|false"), rows(bean));
    }

    /** JConsole and JMX exporters read open types; what it has not is refused as JMX says. */
    @Test
    void itIsAnOpenMBeanThatRefusesWhatItHasNot() throws Exception {
        NativeCallsBean.OpenMBean bean = new NativeCallsBean.OpenMBean();
        assertTrue(bean.getMBeanInfo() instanceof OpenMBeanInfo);
        List<String> names = new ArrayList<>();
        for (MBeanAttributeInfo attribute : bean.getMBeanInfo().getAttributes()) {
            assertTrue(attribute instanceof OpenMBeanAttributeInfo, attribute.getName());
            names.add(attribute.getName());
        }
        assertEquals(List.of("Calls", "Nanos", "NativesWrapped", "NativesCalled", "Timed", "Natives"), names);
        assertEquals(1, bean.getAttributes(new String[] {"Timed", "Nothing"}).size());
        assertThrows(AttributeNotFoundException.class, () -> bean.getAttribute("Nothing"));
        assertThrows(ReflectionException.class, () -> bean.invoke("dump", new Object[0], new String[0]));
    }
}
