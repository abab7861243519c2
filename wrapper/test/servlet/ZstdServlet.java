package org.example.servlet;

import java.io.IOException;
import java.nio.charset.StandardCharsets;

import jakarta.servlet.http.HttpServlet;
import jakarta.servlet.http.HttpServletRequest;
import jakarta.servlet.http.HttpServletResponse;

/**
 * A web application's use of zstd-jni (in its WEB-INF/lib): a round trip
 * per request, answered with the application's path, the sizes and the text.
 * It has a native of its own too, in WEB-INF/classes, that no library binds:
 * each request calls it once, and it fails as it does without the tool.
 */
public final class ZstdServlet extends HttpServlet {
    private static final long serialVersionUID = 1L;

    private static native void unbound();

    @Override
    protected void doGet(HttpServletRequest request, HttpServletResponse response) throws IOException {
        byte[] in = ("hello hello hello hello hello " + request.getContextPath()).getBytes(StandardCharsets.UTF_8);
        byte[] packed = com.github.luben.zstd.Zstd.compress(in);
        byte[] out = com.github.luben.zstd.Zstd.decompress(packed, in.length);
        try {
            unbound();
        } catch (UnsatisfiedLinkError expected) {
            // as without the tool: no library of the application's binds it
        }
        response.setContentType("text/plain;charset=UTF-8");
        response.getWriter().print(request.getContextPath() + ": " + in.length + " -> " + packed.length + " -> "
                                   + new String(out, StandardCharsets.UTF_8) + "\n");
    }
}
