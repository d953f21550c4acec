// The Web Audio side of the browser build's audio output
// (platform/web/web_audio_output.cpp is the other side).
//
// The page hands the program its AudioContext (Module.audioContext, made in
// the Start click, since a page may sound only after a gesture). The output
// keeps about a second of music scheduled ahead on that context, in
// chunks of 4096 frames: a timer pulls each chunk from the mixer, copies it
// into an AudioBuffer and starts it at the context time where the previous
// one ends. With each pull it tells the mixer when the chunk's first frame
// will be heard, on the program's monotonic clock (performance.now()): the
// context's output timestamp maps context time to that clock and includes
// the output latency, so the position the show reads is the music being
// heard. If the page falls behind (a long frame), the next chunk starts a
// little after now and the position holds through the gap. Nothing is
// pulled while the context is not running (a page without a gesture yet).
mergeInto(LibraryManager.library, {
  $WebAudioOut: {
    context: null,
    rate: 44100,
    chunkFrames: 4096,
    aheadSeconds: 1.0,
    buffer: 0,        // the chunk in the program's memory
    scheduledUntil: 0,
    sources: [],
    timer: null,
    paused: false,

    // performance.now() seconds at which context time `t` is heard.
    heardAt: function(t) {
      var ctx = WebAudioOut.context;
      var stamp = ctx.getOutputTimestamp ? ctx.getOutputTimestamp() : null;
      if (stamp && stamp.contextTime > 0 && stamp.performanceTime > 0)
        return (stamp.performanceTime + (t - stamp.contextTime) * 1000) / 1000;
      var latency = ctx.outputLatency || ctx.baseLatency || 0;
      return (performance.now() + (t - ctx.currentTime + latency) * 1000) / 1000;
    },

    pump: function() {
      var out = WebAudioOut;
      var ctx = out.context;
      if (ABORT || runtimeExited || out.paused || !ctx || ctx.state !== 'running') return;
      var now = ctx.currentTime;
      if (out.scheduledUntil < now + 0.02) out.scheduledUntil = now + 0.05;  // (re)start after a gap
      while (out.scheduledUntil < now + out.aheadSeconds) {
        var frames = out.chunkFrames;
        var at = out.scheduledUntil;
        Module['_velmoraWebAudioMix'](out.buffer, frames, out.heardAt(at));
        var chunk = ctx.createBuffer(2, frames, out.rate);
        var left = chunk.getChannelData(0);
        var right = chunk.getChannelData(1);
        var base = out.buffer >> 1;
        for (var i = 0; i < frames; i++) {
          left[i] = HEAP16[base + 2 * i] / 32768;
          right[i] = HEAP16[base + 2 * i + 1] / 32768;
        }
        var source = ctx.createBufferSource();
        source.buffer = chunk;
        source.connect(ctx.destination);
        source.start(at);
        out.sources.push(source);
        source.onended = function() {
          var list = WebAudioOut.sources;
          var index = list.indexOf(this);
          if (index >= 0) list.splice(index, 1);
        };
        out.scheduledUntil = at + frames / out.rate;
      }
    },

    silence: function() {
      WebAudioOut.sources.forEach(function(source) {
        try { source.stop(); } catch (e) {}
      });
      WebAudioOut.sources = [];
      WebAudioOut.scheduledUntil = 0;
    },
  },

  webAudioAvailable__deps: ['$WebAudioOut'],
  webAudioAvailable: function() {
    var ctx = Module['audioContext'];
    return ctx && typeof ctx.createBufferSource == 'function' ? 1 : 0;
  },

  webAudioOpen__deps: ['$WebAudioOut', 'malloc', 'webAudioClose'],
  webAudioOpen: function(rate) {
    var out = WebAudioOut;
    out.context = Module['audioContext'];
    if (!out.context) return 0;
    out.rate = rate;
    if (!out.buffer) out.buffer = _malloc(out.chunkFrames * 4);
    out.paused = false;
    out.scheduledUntil = 0;
    out.timer = setInterval(out.pump, 10);
    // The program's end ends its sound at once, as a process's end does.
    __ATEXIT__.push(function() { _webAudioClose(); });
    return 1;
  },

  webAudioPause__deps: ['$WebAudioOut'],
  webAudioPause: function(paused) {
    WebAudioOut.paused = !!paused;
    if (paused) WebAudioOut.silence();
    else WebAudioOut.pump();
  },

  webAudioClose__deps: ['$WebAudioOut', 'free'],
  webAudioClose: function() {
    var out = WebAudioOut;
    if (out.timer !== null) clearInterval(out.timer);
    out.timer = null;
    out.silence();
    out.context = null;
    if (out.buffer) _free(out.buffer);
    out.buffer = 0;
  },
});
