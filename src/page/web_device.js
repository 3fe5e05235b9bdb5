// The page's side of the browser device (web_device.cpp): the keyboard
// listener, the focus, the waits, the speaker, the picture, the records
// folder, the downloads and the message shown when a run has ended.
// Everything the game does still happens in the program; this only passes
// the browser's events in and the program's requests out.

var snakeHost = {
  canvas: null,
  context: null,

  // While the tab is hidden or the page has lost the focus, the game's time
  // stands still (the program's clock is told) and the speaker is silent.
  paused: false,

  // The program waiting for the page's next event (or a timeout): resolved
  // by the next key, tap, pad or change of focus. While it waits for a key,
  // keyWaiter is the same.
  eventWaiter: null,
  keyWaiter: null,
  // After a run has ended: resolved by Enter.
  restartWaiter: null,

  audio: null,
  oscillator: null,
  gain: null,
  idleTimer: 0,

  printed: [],
  downloadNumbers: {picture: 0, recording: 0},

  setPaused(paused) {
    if (paused === this.paused) return;
    this.paused = paused;
    if (this.running) Module['_snake_focus'](paused ? 0 : 1);
    if (this.audio) {
      if (paused)
        this.audio.suspend();
      else if (this.oscillator)
        this.audio.resume();
    }
    this.wake();
  },

  lookAtFocus() {
    snakeHost.setPaused(document.hidden || !document.hasFocus());
    snakeHost.showFocusHint();
  },

  // A page without the focus stands still under a hint, as a game embedded
  // in another page does until it is clicked.
  showFocusHint() {
    const overlay = document.getElementById('overlay');
    if (overlay) overlay.hidden = !(this.paused && !document.hidden);
  },

  // Waits for the page's next event, or `millis` (for ever when negative).
  // A wait for a key is where the picture stands still: it is put in words
  // (screen_text.h) once the program has been suspended, as an event would be.
  awaitEvent(millis, forKey) {
    if (forKey) queueMicrotask(() => {
      if (this.running) Module['_snake_screen_in_words']();
    });
    return new Promise((resolve) => {
      let timer = 0;
      const done = () => {
        clearTimeout(timer);
        this.eventWaiter = null;
        this.keyWaiter = null;
        resolve();
      };
      this.eventWaiter = done;
      if (forKey) this.keyWaiter = done;
      // A timer is counted in whole milliseconds: one cut short would wake the
      // game a fraction too soon, only for it to sleep again.
      if (millis >= 0) timer = setTimeout(done, Math.ceil(millis));
    });
  },

  wake() {
    const resolve = this.eventWaiter;
    if (resolve) resolve();
  },

  // The canvas presents each frame itself ("desynchronized"), without a
  // render of the page around it: a step of the game costs the page one
  // timer task, not that and a frame of the whole page.
  openDisplay() {
    this.canvas = document.getElementById('screen');
    this.context =
        this.canvas ? this.canvas.getContext('2d', {alpha: false, desynchronized: true}) : null;
    if (this.context) this.sizeCanvas();
    return this.context !== null;
  },

  // The canvas's size in device pixels, as the page lays it out (page.js),
  // and whether the picture fills it sharp or keeps to whole numbers.
  screen: {width: 640, height: 480, fill: true},
  screenSize() {
    return this.screen;
  },

  sizeCanvas() {
    // Setting a canvas's size clears it, even to the size it has.
    if (this.canvas.width !== this.screen.width) this.canvas.width = this.screen.width;
    if (this.canvas.height !== this.screen.height) this.canvas.height = this.screen.height;
  },

  screenResized(width, height, fill) {
    this.screen = {width: width, height: height, fill: fill};
    if (!this.context || !this.canvas.isConnected) return;
    this.sizeCanvas();
    Module['_snake_screen_resized'](width, height, fill ? 1 : 0);
  },

  // The rectangle left, top, width x height of the RGBA picture at `address`,
  // which is as large as the canvas. The picture's ImageData is made once for
  // its place in memory (a memory that grows moves it).
  picture: null,
  present(address, screenWidth, screenHeight, left, top, width, height) {
    const picture = this.picture;
    if (!picture || picture.address !== address || picture.buffer !== HEAPU8.buffer ||
        picture.image.width !== screenWidth || picture.image.height !== screenHeight) {
      const pixels = new Uint8ClampedArray(HEAPU8.buffer, address, screenWidth * screenHeight * 4);
      this.picture = {address: address, buffer: HEAPU8.buffer,
                      image: new ImageData(pixels, screenWidth, screenHeight)};
    }
    this.context.putImageData(this.picture.image, 0, 0, left, top, width, height);
  },

  // The picture in words (screen_text.h): the canvas's text alternative, and
  // the screen and its choice said by a screen reader as they change.
  describeScreen(summary, details) {
    if (!this.canvas) return;
    this.canvas.setAttribute('aria-label', details ? summary + '. ' + details : summary);
    const said = document.getElementById('screen-said');
    if (said && said.textContent !== summary) said.textContent = summary;
  },

  // A browser starts sound only after a gesture: the first key or click
  // makes the audio context. A tone asked for before that is not heard.
  wakeAudio() {
    if (!this.audio) {
      const AudioContext = window.AudioContext || window.webkitAudioContext;
      if (!AudioContext) return;
      this.audio = new AudioContext();
      this.audio.suspend();
    }
  },

  // The speaker's square wave, faded in and out over `rampSeconds` so that
  // it does not click, as in the window. Each change comes stamped with the
  // game's clock (`seconds`): a tone is placed on the audio clock where it
  // starts, and every later change as far after that as the game's clock
  // says, so that a tone lasts exactly as long as the game meant it to,
  // however late the page's timers ran.
  toneStart: null,
  toneLead: 0.03,

  toneTime(seconds) {
    const at = this.toneStart.audio + (seconds - this.toneStart.game);
    return Math.max(at, this.audio.currentTime);
  },

  startTone(hertz, rampSeconds, level, seconds) {
    const audio = this.audio;
    if (!audio) return;
    clearTimeout(this.idleTimer);
    if (!this.paused) audio.resume();
    if (this.oscillator) {
      const at = this.toneTime(seconds);
      this.oscillator.frequency.setValueAtTime(hertz, at);
      this.gain.gain.cancelScheduledValues(at);
      this.gain.gain.setValueAtTime(this.toneLevel, at);
      this.gain.gain.linearRampToValueAtTime(level, at + rampSeconds);
      this.toneLevel = level;
      return;
    }
    // The audio clock is read as of its last rendered block, which may be a
    // few milliseconds old: a tone starts a little ahead, so that its end,
    // asked for as the game's delay ends, is still ahead of the clock too.
    const now = audio.currentTime + this.toneLead;
    this.toneStart = {audio: now, game: seconds};
    this.toneLevel = level;
    this.gain = audio.createGain();
    this.gain.gain.setValueAtTime(0, now);
    this.gain.gain.linearRampToValueAtTime(level, now + rampSeconds);
    this.gain.connect(audio.destination);
    this.oscillator = audio.createOscillator();
    this.oscillator.type = 'square';
    this.oscillator.frequency.setValueAtTime(hertz, now);
    this.oscillator.connect(this.gain);
    this.oscillator.start(now);
  },

  stopTone(rampSeconds, seconds) {
    const audio = this.audio;
    if (!audio || !this.oscillator) return;
    const at = this.toneTime(seconds);
    this.gain.gain.cancelScheduledValues(at);
    this.gain.gain.setValueAtTime(this.toneLevel, at);
    this.gain.gain.linearRampToValueAtTime(0, at + rampSeconds);
    this.oscillator.stop(at + rampSeconds);
    this.oscillator = null;
    this.gain = null;
    // A silent context still wakes the audio thread: it sleeps until the next tone.
    const quiet = (at + rampSeconds - audio.currentTime) * 1000 + 1000;
    this.idleTimer = setTimeout(() => {
      if (!this.oscillator) audio.suspend();
    }, quiet);
  },

  // The records folder lives in IndexedDB; these move it there and back.
  // Without IndexedDB, or when the browser refuses it (site data blocked, a
  // failing open, no room), the game plays on with the folder in memory: a
  // record lasts as long as the page, and the header's line says so.
  storing: null,

  // Filled in the background as the game starts; the program's first wait
  // waits for it (web_device.cpp).
  recordsLoading: null,
  loadRecords() {
    this.recordsLoading = this.syncFiles(true);
  },

  syncFiles(fromStore) {
    this.guardStore();
    return new Promise((resolve) => FS.syncfs(fromStore, () => resolve()));
  },

  // Every fsync of the game's safe write stores the folder too (the file
  // system does that for a folder in IndexedDB), so the refusal is taken
  // where the folder meets IndexedDB: a store that fails or is missing
  // leaves the files in memory and the game's save succeeds there.
  // (IndexedDB's mere absence would otherwise stop the whole program.)
  storeGuarded: false,

  guardStore() {
    if (this.storeGuarded) return;
    this.storeGuarded = true;
    const sync = IDBFS.syncfs;
    IDBFS.syncfs = (mount, populate, callback) => {
      if (this.storing === false) return callback(null);
      const present = typeof indexedDB != 'undefined' && indexedDB ||
                      window.mozIndexedDB || window.webkitIndexedDB || window.msIndexedDB;
      if (!present) {
        this.recordsNotKept('this browser has no IndexedDB');
        return callback(null);
      }
      try {
        sync(mount, populate, (error) => {
          if (error) this.recordsNotKept((populate ? 'reading: ' : 'storing: ') + error);
          else this.storing = true;
          callback(null);
        });
      } catch (error) {
        this.recordsNotKept(String(error));
        callback(null);
      }
    };
  },

  recordsNotKept(why) {
    this.storing = false;
    console.warn('snake: the records cannot be kept in the browser: ' + why);
    const notice = document.getElementById('notice');
    if (notice && window.snakePage)
      snakePage.withDetail(notice, 'Records will not be kept after this page closes.',
                           'The browser does not let the page store them: ' + why);
  },

  // A picture (snake-0001.png, ...) or a recording (snake-game-0001.txt, ...).
  download(bytes, kind) {
    this.downloadNumbers[kind] += 1;
    const number = String(this.downloadNumbers[kind]).padStart(4, '0');
    const link = document.createElement('a');
    const recording = kind === 'recording';
    link.href =
        URL.createObjectURL(new Blob([bytes], {type: recording ? 'text/plain' : 'image/png'}));
    link.download = recording ? 'snake-game-' + number + '.txt' : 'snake-' + number + '.png';
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  },

  toggleFullScreen() {
    const page = document.getElementById('stage') || document.documentElement;
    if (document.fullscreenElement)
      document.exitFullscreen();
    else if (page.requestFullscreen)
      page.requestFullscreen();
  },

  showMessage(text) {
    const message = document.getElementById('message');
    if (message) {
      message.textContent = text;
      message.hidden = text === '';
    }
  },

  // The run has ended: what it wrote, then the way to play again.
  ended(code) {
    const lines = this.printed.slice();
    this.printed = [];
    this.running = false;
    lines.push('The game has ended (exit code ' + code + '). Press Enter to play again.');
    this.showMessage(lines.join('\n'));
    document.title = 'Snake (ended)';
    return new Promise((resolve) => {
      this.restartWaiter = () => {
        this.running = true;
        this.showMessage('');
        document.title = 'Snake';
        resolve();
      };
    });
  },

  // Hands a keydown to the program, which takes it when it means something.
  keyDown(event) {
    this.wakeAudio();
    if (this.restartWaiter) {
      if (event.key === 'Enter') {
        event.preventDefault();
        const restart = this.restartWaiter;
        this.restartWaiter = null;
        restart();
      }
      return;
    }
    if (!this.running) return;
    const modifiers = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
        (event.getModifierState && event.getModifierState('AltGraph') ? 8 : 0);
    const stack = stackSave();
    const code = allocateUTF8OnStack(event.code || '');
    const key = allocateUTF8OnStack(event.key || '');
    const taken = Module['_snake_key_down'](code, key, modifiers);
    stackRestore(stack);
    if (taken) {
      event.preventDefault();
      this.wake();
    }
  },

  // An on-screen control (Up Down Left Right Enter Esc Space Y N), as the
  // keyboard would give it; on the ended message, Enter plays again.
  pressControl(name) {
    this.wakeAudio();
    if (this.restartWaiter) {
      if (name === 'Enter') {
        const restart = this.restartWaiter;
        this.restartWaiter = null;
        restart();
      }
      return;
    }
    if (!this.running) return;
    this.callWithText('_snake_press', name);
  },

  // Characters typed into a text field (a phone's keyboard), as typed keys.
  typeText(text) {
    if (this.running && text) this.callWithText('_snake_type_text', text);
  },

  // A pad's button pressed (the standard mapping's index) and its left stick (-1..1).
  padButton(index) {
    if (!this.running) return;
    Module['_snake_pad_button'](index, 1);
    this.wake();
  },

  padStick(x, y) {
    if (!this.running) return;
    Module['_snake_pad_stick'](x, y);
    this.wake();
  },

  callWithText(name, text) {
    const stack = stackSave();
    Module[name](allocateUTF8OnStack(text));
    stackRestore(stack);
    this.wake();
  },

  running: false,

  listen() {
    window.addEventListener('keydown', (event) => snakeHost.keyDown(event));
    window.addEventListener('pointerdown', () => snakeHost.wakeAudio());
    window.addEventListener('blur', () => snakeHost.lookAtFocus());
    window.addEventListener('focus', () => snakeHost.lookAtFocus());
    document.addEventListener('visibilitychange', () => snakeHost.lookAtFocus());
    const buttons = {
      fullscreen: () => snakeHost.toggleFullScreen(),
      'leave-full-screen': () => {
        if (document.fullscreenElement) document.exitFullscreen();
      },
      screenshot: () => {
        if (snakeHost.running) Module['_snake_screenshot']();
      },
      'save-game': () => {
        if (snakeHost.running) Module['_snake_save_game']();
      },
      'send-to-hall': () => {
        if (snakeHost.running) Module['_snake_send_to_hall']();
      },
    };
    // (Written without destructuring, which the build's JavaScript optimizer does not read.)
    for (const id of Object.keys(buttons)) {
      const action = buttons[id];
      const button = document.getElementById(id);
      if (!button) continue;
      // Buttons do not keep the focus: Enter and Space belong to the game.
      button.addEventListener('mousedown', (event) => event.preventDefault());
      button.addEventListener('click', action);
    }
    this.paused = document.hidden || !document.hasFocus();
    const overlay = document.getElementById('overlay');
    if (overlay) overlay.addEventListener('click', () => window.focus());
    this.showFocusHint();
  },
};

Module['print'] = (line) => {
  snakeHost.printed.push(line);
  console.log(line);
};
Module['printErr'] = (line) => console.warn(line);
snakeHost.listen();
