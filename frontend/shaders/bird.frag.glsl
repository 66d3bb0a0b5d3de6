// Bird draw, fragment stage: shades by depth. Bright birds gain towards the camera (at z = -512)
// and fade away from it; dark birds keep a nearly constant factor. Written as linear values,
// without conversion or tone mapping.
precision mediump float;
precision lowp int;

varying lowp vec4 vertex_color;
varying mediump float zcoordi;

void main() {
  float z = 0.2 + (1000.0 - zcoordi) / 1000.0 * vertex_color.r;
  gl_FragColor = vec4(vertex_color.rgb * z, 1.0);
}
