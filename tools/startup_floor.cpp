// Benchmark tool: the least a WebKitGTK program can do before it shows a WebGL 2 frame. One
// 1024 × 768 window whose page draws one dark triangle on a white canvas every frame, from
// inline HTML: the floor the application's start-up is measured against (scripts/startup.sh).
// Its window class is "startup-floor".
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

constexpr const char* kPage = R"(<!doctype html>
<html><body style="margin:0;overflow:hidden;background:#fff">
<canvas id="c" style="display:block;width:100vw;height:100vh"></canvas>
<script>
const canvas = document.getElementById('c');
canvas.width = innerWidth;
canvas.height = innerHeight;
const gl = canvas.getContext('webgl2', { alpha: false, antialias: false });
const shader = (type, source) => {
  const s = gl.createShader(type);
  gl.shaderSource(s, source);
  gl.compileShader(s);
  return s;
};
const program = gl.createProgram();
gl.attachShader(program, shader(gl.VERTEX_SHADER, `#version 300 es
void main() {
  vec2 corners[3] = vec2[3](vec2(-0.2, -0.9), vec2(0.2, -0.9), vec2(0.0, -0.5));
  gl_Position = vec4(corners[gl_VertexID], 0.0, 1.0);
}`));
gl.attachShader(program, shader(gl.FRAGMENT_SHADER, `#version 300 es
precision mediump float;
out vec4 colour;
void main() { colour = vec4(0.07, 0.07, 0.07, 1.0); }`));
gl.linkProgram(program);
gl.useProgram(program);
const frame = () => {
  gl.clearColor(1, 1, 1, 1);
  gl.clear(gl.COLOR_BUFFER_BIT);
  gl.drawArrays(gl.TRIANGLES, 0, 3);
  requestAnimationFrame(frame);
};
requestAnimationFrame(frame);
</script></body></html>)";

void on_activate(GtkApplication* application, gpointer) {
  GtkWidget* window = gtk_application_window_new(application);
  gtk_window_set_default_size(GTK_WINDOW(window), 1024, 768);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
  gtk_widget_show_all(window);
}

}  // namespace

int main(int argc, char** argv) {
  g_set_prgname("startup-floor");
  GtkApplication* application = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
  g_signal_connect(application, "activate", G_CALLBACK(on_activate), nullptr);
  const int status = g_application_run(G_APPLICATION(application), argc, argv);
  g_object_unref(application);
  return status;
}
