package org.tolvarin.wrapper.engine;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.util.Iterator;
import java.util.Locale;
import java.util.Map;
import java.util.jar.Attributes;
import java.util.jar.Manifest;

import org.tolvarin.wrapper.Refusal;
import org.tolvarin.wrapper.common.Messages;

/**
 * A jar's signature (JAR File Specification), which no rewritten class can
 * keep: the files that hold it, and the manifest's digests of the entries.
 */
final class Signatures {
    private Signatures() {}

    /** Whether a jar entry is a file of the jar's signature. */
    static boolean isSignature(String name) {
        String upper = name.toUpperCase(Locale.ROOT);
        if (!upper.startsWith("META-INF/") || upper.indexOf('/', 9) >= 0) return false;
        String file = upper.substring(9);
        return file.endsWith(".SF") || file.endsWith(".RSA") || file.endsWith(".DSA") || file.endsWith(".EC")
               || file.startsWith("SIG-");
    }

    /** The manifest without the entries' digests, which belong to the signature; the same bytes without any. */
    static byte[] withoutDigests(byte[] bytes, String file) throws Refusal {
        try {
            Manifest manifest = new Manifest(new ByteArrayInputStream(bytes));
            boolean changed = false;
            for (Iterator<Map.Entry<String, Attributes>> i = manifest.getEntries().entrySet().iterator(); i.hasNext();) {
                Attributes attributes = i.next().getValue();
                changed |= attributes.keySet().removeIf(key -> key.toString().toUpperCase(Locale.ROOT)
                                                                  .endsWith("-DIGEST"));
                if (attributes.isEmpty()) i.remove();
            }
            if (!changed) return bytes;
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            manifest.write(out);
            return out.toByteArray();
        } catch (IOException e) {
            throw new Refusal(file + ": " + Messages.message(e));
        }
    }
}
