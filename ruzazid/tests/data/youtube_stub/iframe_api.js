// A stand-in for the service's iframe API. The video id chooses what the
// player does once asked to play; volume changes show in the page title.
(function () {
  function videoIdOf(frame) {
    var match = /\/embed\/([^?]+)/.exec(frame.src);
    return match ? match[1] : "";
  }

  function Player(frameId, options) {
    var frame = document.getElementById(frameId);
    var events = (options && options.events) || {};
    var level = -1;
    var muted = false;
    var self = this;
    function showVolume() { document.title = "volume:" + level + (muted ? ":muted" : ""); }
    this.setVolume = function (value) { level = value; showVolume(); };
    this.mute = function () { muted = true; showVolume(); };
    this.unMute = function () { muted = false; showVolume(); };
    this.playVideo = function () { setTimeout(function () { behave(videoIdOf(frame), events); }, 50); };
    setTimeout(function () { if (events.onReady) events.onReady({ target: self }); }, 0);
  }

  // Everything the page must not be able to do; each refusal it sees adds a
  // bit to the code it reports. Navigations and downloads are also checked by
  // the test, from what reached the server.
  function tryRefusals(events, frame) {
    var seen = 0;
    try { if (window.open("https://www.youtube.com/popup") === null) seen |= 1; } catch (e) { seen |= 1; }
    var link = document.createElement("a");
    link.href = "https://www.youtube.com/download.bin";
    link.download = "download.bin";
    document.body.appendChild(link);
    link.click();
    setTimeout(function () {
      frame.src = "https://other.example/embed/elsewhere";
      window.location.href = "https://www.youtube.com/elsewhere";
    }, 100);
    navigator.geolocation.getCurrentPosition(
      function () { finish(); },
      function (error) { if (error.code === error.PERMISSION_DENIED) seen |= 2; finish(); });
    function finish() {
      setTimeout(function () {
        if (events.onError) events.onError({ data: seen });
        if (events.onStateChange) events.onStateChange({ data: 1 });
      }, 800);
    }
  }

  function behave(videoId, events) {
    var frame = document.getElementById("video");
    if (videoId === "playThenEnd") {
      events.onStateChange({ data: 3 });
      events.onStateChange({ data: 1 });
      setTimeout(function () { events.onStateChange({ data: 0 }); }, 300);
    } else if (videoId === "errorOf150_") {
      events.onError({ data: 150 });
    } else if (videoId === "autoBlocked") {
      events.onAutoplayBlocked();
    } else if (videoId === "refusalsRun") {
      tryRefusals(events, frame);
    } else if (videoId === "keepPlaying") {
      events.onStateChange({ data: 1 });
    }
  }

  window.YT = { Player: Player };
  if (window.onYouTubeIframeAPIReady) window.onYouTubeIframeAPIReady();
})();
