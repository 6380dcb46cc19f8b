// The browser side of the kit's web backend, put in front of the compiled module: the page's
// canvas, DOM input in game pixels with taps latched, 60 frames per second on any display,
// WebAudio, and the progress folder kept in the browser's persistent storage (IndexedDB), where
// the game's save file is written as on a disk: a sync of it stores the folder in one transaction.
// kit/web/web_window.cpp and kit/web/web_sound.cpp call it through Module.pebblorHost.
//
// The page may set, before this script runs:
//   Module.pebblorCanvas  the <canvas> to draw into (default: the element with id "screen")
//   Module.pebblorStatus  an element whose text tells what is loading (optional)
// A page address with "?frames=held" holds every frame until window.pebblor.advance(n) lets n
// frames run: the browser test uses it to compare frames with the headless runner's, frame by frame.

Module.thisProgram = '/usr/bin/pebblor';   // the data beside it in /usr/share/pebblor (packaged files)
Module.preRun = Module.preRun || [];
Module.print = Module.print || ((text) => console.log(text));
Module.printErr = Module.printErr || ((text) => console.warn(text));

Module.pebblorHost = (function () {
  const Width = 800, Height = 640;
  const ProgressFolder = '/progress';
  // The game's keys in the kit's order (KitKey), by their place on the keyboard whatever the
  // layout (KeyboardEvent.code); the backend names them at start.
  let keyCodes = [];
  const params = new URLSearchParams(typeof location !== 'undefined' ? location.search : '');

  const host = {
    canvas: null,
    context: null,
    image: null,
    // Input: what is held now, and what went down since the last frame took its snapshot, so that
    // the kit can latch a press and release between two frames (a quick tap, a touch).
    buttonsDown: 0, buttonsPressed: 0,
    keysDown: 0, keysPressed: 0,
    anyKeyPressed: false,
    pointerX: -100000, pointerY: -100000,   // canvas (game) pixels; far away = not over the page
    wheelUnits: 0,                           // 1/120 notch, positive away from the player
    // Frames.
    held: params.get('frames') === 'held',
    framesShown: 0,
    framesGranted: 0,
    grantWaiters: [],
    wakeFrame: null,
    firstFrameAt: 0,
    frameStartedAt: 0,
    frameWork: [],                            // ms of the game's own work per frame, the last 600
    // Sound.
    audio: null,
    sounds: [],
    // Progress.
    storage: { available: false, syncing: 0, stored: 0, failed: 0, lastError: '' },
  };

  function status(text) {
    const element = Module.pebblorStatus || (typeof document !== 'undefined' && document.getElementById('status'));
    if (element) {
      element.textContent = text;
      element.hidden = !text;
    }
  }

  // ---- canvas and input ----------------------------------------------------------------------

  function fitCanvas() {
    // The picture keeps its 800 x 640 shape, as large as the page allows, centred; whole
    // multiples stay crisp, other sizes are smoothed.
    const canvas = host.canvas;
    const scale = Math.min(window.innerWidth / Width, window.innerHeight / Height);
    const ratio = window.devicePixelRatio || 1;
    const devicePixels = scale * ratio;
    const whole = devicePixels >= 1 ? Math.floor(devicePixels + 1e-6) : 0;
    const crisp = whole > 0 && Math.abs(devicePixels - whole) < 1e-6;
    canvas.style.width = (Width * scale) + 'px';
    canvas.style.height = (Height * scale) + 'px';
    canvas.style.imageRendering = crisp ? 'pixelated' : 'auto';
  }

  function pointerAt(event) {
    const rect = host.canvas.getBoundingClientRect();
    // In canvas pixels; outside the picture the values fall below 0 or beyond 799 / 639.
    host.pointerX = (event.clientX - rect.left) * Width / rect.width;
    host.pointerY = (event.clientY - rect.top) * Height / rect.height;
  }

  function buttonBit(event) {
    if (event.button === 0) return 1;   // also a touch or a pen
    if (event.button === 2) return 2;
    return 0;
  }

  function releaseAll() {
    host.buttonsDown = 0;
    host.keysDown = 0;
  }

  function wakeAudio() {
    // Browsers let sound start only from a click or a key: the first one resumes it.
    if (host.audio && host.audio.state !== 'running') host.audio.resume().catch(() => {});
  }

  function listen() {
    const canvas = host.canvas;
    window.addEventListener('pointermove', (event) => pointerAt(event));
    window.addEventListener('pointerdown', (event) => {
      pointerAt(event);
      const bit = buttonBit(event);
      host.buttonsDown |= bit;
      host.buttonsPressed |= bit;
      wakeAudio();
      if (event.target === canvas) {
        canvas.focus();
        event.preventDefault();
      }
    });
    window.addEventListener('pointerup', (event) => {
      pointerAt(event);
      host.buttonsDown &= ~buttonBit(event);
    });
    window.addEventListener('pointercancel', () => { host.buttonsDown = 0; });
    window.addEventListener('mouseout', (event) => {
      // Off the page: the game's cursor is not left standing at its edge.
      if (!event.relatedTarget) host.pointerX = host.pointerY = -100000;
    });
    window.addEventListener('contextmenu', (event) => event.preventDefault());   // the right button is the game's
    window.addEventListener('keydown', (event) => {
      const key = keyCodes.indexOf(event.code);
      wakeAudio();
      // Any fresh key but the browser's fullscreen key counts (a demo ends on any key).
      if (!event.repeat && event.code !== 'F11') host.anyKeyPressed = true;
      if (key < 0) return;
      event.preventDefault();   // arrows scroll the page, Backspace may go back, otherwise
      if (event.repeat) return;
      host.keysDown |= 1 << key;
      host.keysPressed |= 1 << key;
    });
    window.addEventListener('keyup', (event) => {
      const key = keyCodes.indexOf(event.code);
      if (key < 0) return;
      event.preventDefault();
      host.keysDown &= ~(1 << key);
    });
    window.addEventListener('blur', releaseAll);   // no key stays held while another window has the keys
    canvas.addEventListener('wheel', (event) => {
      event.preventDefault();
      // Lines of three per notch, pixels of 100 per notch (as Chromium and Firefox send them).
      const notches = event.deltaMode === 1 ? event.deltaY / 3 : event.deltaMode === 2 ? event.deltaY : event.deltaY / 100;
      host.wheelUnits -= Math.round(notches * 120);
    }, { passive: false });
    window.addEventListener('resize', fitCanvas);
  }

  host.start = function (caption, codes) {
    keyCodes = codes;
    const canvas = Module.pebblorCanvas || document.getElementById('screen');
    if (!canvas || !canvas.getContext) return -1;
    const context = canvas.getContext('2d', { alpha: false });
    if (!context) return -1;
    canvas.width = Width;
    canvas.height = Height;
    host.canvas = canvas;
    host.context = context;
    host.image = context.createImageData(Width, Height);
    document.title = caption;
    fitCanvas();
    listen();
    status('');
    return 0;
  };

  host.setCaption = function (caption) { document.title = caption; };

  // RGBA bytes at `address`: the tab's icon.
  host.setIcon = function (address, width, height) {
    const picture = document.createElement('canvas');
    picture.width = width;
    picture.height = height;
    const context = picture.getContext('2d');
    const image = context.createImageData(width, height);
    image.data.set(HEAPU8.subarray(address, address + width * height * 4));
    context.putImageData(image, 0, 0);
    let link = document.querySelector('link[rel="icon"]');
    if (!link) {
      link = document.createElement('link');
      link.rel = 'icon';
      document.head.appendChild(link);
    }
    link.href = picture.toDataURL('image/png');
  };

  host.showPointer = function (show) {
    if (host.canvas) host.canvas.style.cursor = show ? 'default' : 'none';
  };

  // Fills values[0..7] (Int32, at byte address `address`): x, y in game pixels, buttons and keys
  // held, wheel units, the buttons and keys that went down since the last call (the kit latches
  // those until the frame has read its input), and whether any key at all went down.
  host.takeInput = function (address) {
    const values = HEAP32.subarray(address >> 2, (address >> 2) + 8);
    values[0] = Math.floor(host.pointerX);
    values[1] = Math.floor(host.pointerY);
    values[2] = host.buttonsDown;
    values[3] = host.keysDown;
    values[4] = host.wheelUnits;
    values[5] = host.buttonsPressed;
    values[6] = host.keysPressed;
    values[7] = host.anyKeyPressed ? 1 : 0;
    host.anyKeyPressed = false;
    host.buttonsPressed = 0;
    host.keysPressed = 0;
    host.wheelUnits = 0;
  };

  // ---- frames --------------------------------------------------------------------------------

  host.present = function (address) {
    host.image.data.set(HEAPU8.subarray(address, address + Width * Height * 4));
    host.context.putImageData(host.image, 0, 0);
    const now = performance.now();
    if (host.framesShown === 0) host.firstFrameAt = now;
    else {
      host.frameWork.push(now - host.frameStartedAt);
      if (host.frameWork.length > 600) host.frameWork.shift();
    }
    host.framesShown++;
  };

  function nextTask(resolve) {
    // A task of its own, so that input events are handled between two frames that run back to back.
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(0);
  }

  // Resolves when the next frame may start: `waitMs` from now, on the display's next refresh at
  // or after it (3 ms early at most, which keeps a 60 Hz display at one frame per refresh).
  host.waitFrame = function (waitMs) {
    return new Promise((resolve) => {
      const begin = () => {
        host.frameStartedAt = performance.now();
        resolve();
      };
      if (host.held) {
        const waiters = host.grantWaiters;
        host.grantWaiters = [];
        waiters.forEach((waiter) => waiter());
        if (host.framesGranted > 0) {
          host.framesGranted--;
          nextTask(begin);
        } else {
          host.wakeFrame = () => { host.wakeFrame = null; host.framesGranted--; begin(); };
        }
        return;
      }
      if (waitMs <= 0) {
        nextTask(begin);
        return;
      }
      const due = performance.now() + waitMs;
      const onRefresh = (time) => {
        if (time >= due - 3) begin();
        else requestAnimationFrame(onRefresh);
      };
      requestAnimationFrame(onRefresh);
    });
  };

  // ---- sound ---------------------------------------------------------------------------------

  host.audioStart = function () {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return 0;
    try {
      host.audio = new Context({ sampleRate: 44100 });
    } catch (error) {
      try { host.audio = new Context(); } catch (again) { return 0; }
    }
    return 1;
  };

  // PCM 16-bit samples, interleaved; returns the sound's id.
  host.soundCreate = function (address, frames, channels, rate, voices) {
    const audio = host.audio;
    if (!audio || frames <= 0) return -1;
    let buffer;
    try {
      buffer = audio.createBuffer(channels, frames, rate);
    } catch (error) {
      return -1;
    }
    const samples = HEAP16.subarray(address >> 1, (address >> 1) + frames * channels);
    for (let c = 0; c < channels; ++c) {
      const out = buffer.getChannelData(c);
      for (let i = 0; i < frames; ++i) out[i] = samples[i * channels + c] / 32768;
    }
    const gains = [];
    for (let v = 0; v < voices; ++v) {
      const gain = audio.createGain();
      gain.connect(audio.destination);
      gains.push(gain);
    }
    host.sounds.push({ buffer, gains, sources: new Array(voices).fill(null) });
    return host.sounds.length - 1;
  };

  function stopVoice(sound, voice) {
    const source = sound.sources[voice];
    if (!source) return;
    sound.sources[voice] = null;
    try { source.stop(); } catch (error) {}
    source.disconnect();
  }

  host.soundPlay = function (id, voice, loop) {
    const sound = host.sounds[id];
    if (!sound) return;
    stopVoice(sound, voice);
    // Before the first click the audio is suspended: a loop (music) waits for it and starts
    // then; a single effect would come late, so it is dropped.
    if (host.audio.state !== 'running' && !loop) return;
    const source = host.audio.createBufferSource();
    source.buffer = sound.buffer;
    source.loop = !!loop;
    source.connect(sound.gains[voice]);
    source.onended = () => { if (sound.sources[voice] === source) sound.sources[voice] = null; };
    sound.sources[voice] = source;
    source.start();
  };

  host.soundStop = function (id) {
    const sound = host.sounds[id];
    if (sound) for (let v = 0; v < sound.sources.length; ++v) stopVoice(sound, v);
  };

  host.soundVolume = function (id, amplitude) {
    const sound = host.sounds[id];
    if (sound) for (const gain of sound.gains) gain.gain.value = amplitude;
  };

  host.soundStopAll = function () {
    for (let id = 0; id < host.sounds.length; ++id) host.soundStop(id);
    host.sounds = [];
  };

  // ---- progress ------------------------------------------------------------------------------

  // Every store of the progress folder into IndexedDB (the game's fsync of its save file waits
  // for one, kit/web/library.js), counted, and a failure told in the console.
  function countStores() {
    const storage = host.storage;
    const syncfs = IDBFS.syncfs;
    IDBFS.syncfs = function (mount, populate, callback) {
      if (populate) return syncfs(mount, populate, callback);
      storage.syncing++;
      syncfs(mount, populate, (error) => {
        storage.syncing--;
        if (error) {
          storage.failed++;
          storage.lastError = String((error && (error.message || error.name)) || error);
          console.warn('pebblor: the progress could not be stored in the browser:', storage.lastError);
        } else {
          storage.stored++;
        }
        callback(error);
      });
    };
  }

  // Before main: the progress folder, filled from IndexedDB. The game then finds its save file
  // in $XDG_DATA_HOME/pebblor as an installed game does.
  Module.preRun.push(function () {
    ENV.XDG_DATA_HOME = ProgressFolder;
    FS.mkdir(ProgressFolder);
    if (typeof indexedDB === 'undefined') {
      console.warn('pebblor: this browser keeps no storage; progress lasts until the page is closed');
      return;
    }
    try {
      FS.mount(IDBFS, {}, ProgressFolder);
    } catch (error) {
      console.warn('pebblor: no persistent storage:', error);
      return;
    }
    addRunDependency('pebblor-progress');
    status('Loading progress…');
    FS.syncfs(true, (error) => {
      if (error) {
        console.warn('pebblor: the stored progress could not be read; progress lasts until the page is closed:', error);
        // In memory then, so that the game's saves still work for this visit.
        try { FS.unmount(ProgressFolder); } catch (ignored) {}
      } else {
        host.storage.available = true;
        countStores();
      }
      removeRunDependency('pebblor-progress');
    });
  });

  Module.setStatus = Module.setStatus || function (text) {
    // The packaged data's download: "Downloading data... (n/m)".
    const match = /\((\d+(\.\d+)?)\/(\d+)\)/.exec(text || '');
    if (match) status('Loading ' + Math.round(100 * match[1] / match[3]) + ' %');
    else if (text) status(text);
  };

  // ---- what the page and its test see --------------------------------------------------------

  const api = {
    get framesShown() { return host.framesShown; },
    get heldFrames() { return host.held; },
    // From the page's request (the time origin of performance.now) to the first frame shown.
    get firstFrameMs() { return host.firstFrameAt; },
    get storage() { return Object.assign({}, host.storage); },
    get audioState() { return host.audio ? host.audio.state : 'none'; },
    // Frame work in ms (the game's own time per frame, without the waiting), the last 600 frames.
    frameWork() { return host.frameWork.slice(); },
    // With "?frames=held": lets n more frames run; resolves once they have been shown.
    advance(n) {
      const target = host.framesShown + n;
      host.framesGranted += n;
      if (host.wakeFrame && host.framesGranted > 0) host.wakeFrame();
      return new Promise((resolve) => {
        const check = () => {
          if (host.framesShown >= target) resolve(host.framesShown);
          else host.grantWaiters.push(check);
        };
        check();
      });
    },
    // The save file as the game last wrote it (null when there is none yet).
    readProgress(path) {
      try { return FS.readFile(ProgressFolder + '/' + path, { encoding: 'utf8' }); } catch (error) { return null; }
    },
  };
  if (typeof window !== 'undefined') window.pebblor = api;
  return host;
})();
