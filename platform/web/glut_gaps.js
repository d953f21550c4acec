// The GLUT and Xlib calls the show makes that Emscripten's emulation leaves
// out, answered for a page: one display (the canvas), no video modes.
//
// - Game mode cannot switch the screen's mode in a browser: glutEnterGameMode
//   returns 0, so the full-screen deliverables open their window and ask for
//   full screen (glutFullScreen, allowed while the start click is recent).
// - glutGet answers every query the emulation answers, plus the colour buffer
//   size; buffer sizes are read from the WebGL context.
// - XCloseDisplay closes nothing (XOpenDisplay's display is the canvas).
// - exit() ends the program at once, as it does natively: Emscripten would
//   otherwise keep a program alive while a timer is pending, and the show's
//   timer always is. The runtime shuts down (GLUT's listeners go) and the
//   page hears of it through Module.onExit. A key callback that exits (Escape)
//   ends there quietly: GLUT calls it straight from the browser's event.
mergeInto(LibraryManager.library, {
  glutGameModeString: function(text) {},
  glutEnterGameMode: function() { return 0; },
  glutLeaveGameMode: function() {},
  glutGameModeGet: function(query) { return 0; },

  XCloseDisplay: function(display) { return 0; },

  // The frame is complete: what OpenGL collected is drawn
  // (platform/web/legacy_gl.cpp), and the page may look at it in the drawing
  // buffer before the browser shows it (Module.onSwapBuffers).
  glutSwapBuffers: function() {
    Module['_velmoraFlushGL']();
    if (Module['onSwapBuffers']) Module['onSwapBuffers']();
  },

  exit: function(status) {
    runtimeKeepaliveCounter = 0;
    exit(status);
  },

  $GlutKeyExit__deps: ['$GLUT'],
  $GlutKeyExit__postset: 'GlutKeyExit.install();',
  $GlutKeyExit: {
    install: function() {
      var onKeydown = GLUT.onKeydown;
      GLUT.onKeydown = function(event) {
        try {
          onKeydown(event);
        } catch (e) {
          if (!(e instanceof ExitStatus) && e !== 'unwind') throw e;
        }
      };
    },
  },

  glutGet__deps: ['$GLUT', '$GlutKeyExit'],
  glutGet: function(type) {
    var canvas = Module['canvas'];
    var gl = Module.ctx;
    var attributes = gl ? gl.getContextAttributes() : {};
    var bits = function(name) { return gl ? gl.getParameter(gl[name]) : 0; };
    switch (type) {
      case 0x0064: case 0x0065: case 0x01F4: case 0x01F5:  // window and initial position
        return 0;
      case 0x0066: case 0x00C8:  // window and screen width
        return canvas.width;
      case 0x0067: case 0x00C9:  // window and screen height
        return canvas.height;
      case 0x01F6: return GLUT.initWindowWidth;
      case 0x01F7: return GLUT.initWindowHeight;
      case 0x0068:  // colour buffer bits
        return bits('RED_BITS') + bits('GREEN_BITS') + bits('BLUE_BITS') + bits('ALPHA_BITS');
      case 0x0069: return bits('STENCIL_BITS');
      case 0x006A: return bits('DEPTH_BITS');
      case 0x006E: return bits('ALPHA_BITS');
      case 0x0078: return attributes.antialias ? 1 : 0;
      case 0x02BC: return Date.now() - GLUT.initTime;    // elapsed milliseconds
      default: return 0;  // GLUT's answer to a query it does not know
    }
  },
});
