// The page around the game: where the picture goes and how large it is, the
// touch controls' place beside or under it, the whole-numbers choice, the
// game's own script loaded with a message in words when it cannot be, and
// the service worker that keeps the page for offline play. The game itself
// and everything it asks of the browser are in snake.js.
'use strict';

var snakePage = {
  stage: document.getElementById('stage'),
  picture: document.getElementById('picture'),
  screen: document.getElementById('screen'),

  // A touch screen gets the game's keys as buttons; a mouse and keyboard do not.
  touch: false,
  // The window's Shift+F11: whole-number scales only, else "sharp" to fill.
  wholeNumbers: false,
  // The canvas's pixels on the screen, as the browser reports them.
  devicePixels: null,

  // The controls' groups are this large (the CSS's buttons and gaps): a
  // d-pad of three 56 px buttons a side, and the keys beside it.
  groupWidth: 3 * 56 + 2 * 6,
  groupHeight: 3 * 56 + 2 * 6,
  gap: 8,

  // The largest 4:3 picture in width x height CSS pixels: its width in CSS
  // pixels, so that in device pixels it is the sharp fill, or a whole
  // multiple of 640x480 where one fits. Where not even 640x480 device pixels
  // fit, the canvas's own pixels, made smaller by the browser.
  pictureIn(width, height) {
    const ratio = window.devicePixelRatio || 1;
    const room = Math.min(Math.floor(width * ratio) / 640, Math.floor(height * ratio) / 480);
    if (room < 1) return Math.max(64, Math.min(width, height * 4 / 3));
    const scale = this.wholeNumbers ? Math.floor(room) : room;
    return Math.floor(640 * scale) / ratio;
  },

  // Beside the picture (left and right) or under it, wherever the picture
  // comes out larger; without touch, the picture alone.
  layOut() {
    const style = getComputedStyle(this.stage);
    const width = this.stage.clientWidth - parseFloat(style.paddingLeft) -
                  parseFloat(style.paddingRight);
    const height = this.stage.clientHeight - parseFloat(style.paddingTop) -
                   parseFloat(style.paddingBottom);
    let mode = '';
    let pictureWidth = this.pictureIn(width, height);
    if (this.touch) {
      const side = this.pictureIn(width - 2 * (this.groupWidth + this.gap), height);
      const below = this.pictureIn(width, height - this.groupHeight - this.gap);
      mode = side >= below ? 'side' : 'below';
      pictureWidth = Math.max(side, below);
    }
    this.stage.className = mode;
    this.screen.style.width = pictureWidth + 'px';
    this.screen.style.height = pictureWidth * 3 / 4 + 'px';
  },

  // The canvas's size in device pixels, once the browser has placed it: the
  // game draws its picture at exactly that size, so that every pixel is sharp.
  sizeSeen(entry) {
    // The browser's own count where it agrees with the density (an emulated
    // density may not reach it); else the CSS size times the density.
    const ratio = window.devicePixelRatio || 1;
    let width = Math.round(entry.contentRect.width * ratio);
    let height = Math.round(entry.contentRect.height * ratio);
    const counted = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
    if (counted && Math.abs(counted.inlineSize - width) <= 1 &&
        Math.abs(counted.blockSize - height) <= 1) {
      width = counted.inlineSize;
      height = counted.blockSize;
    }
    if (width < 640 || height < 480) {
      width = 640;
      height = 480;
    }
    this.devicePixels = {width: width, height: height};
    this.tellGame();
  },

  tellGame() {
    if (this.devicePixels && window.snakeHost)
      snakeHost.screenResized(this.devicePixels.width, this.devicePixels.height,
                              !this.wholeNumbers);
  },

  setWholeNumbers(whole) {
    this.wholeNumbers = whole;
    document.getElementById('whole').setAttribute('aria-pressed', whole ? 'true' : 'false');
    try {
      localStorage.setItem('snake.wholeNumbers', whole ? '1' : '0');
    } catch (error) {
      // Storage refused: the choice lasts as long as the page.
    }
    this.layOut();
    this.tellGame();
  },

  useTouch() {
    if (this.touch) return;
    this.touch = true;
    document.body.classList.add('touch');
    this.layOut();
  },

  // What the player sees when the game cannot start: the reason in words
  // and a way to try again.
  failed(reason) {
    const message = document.getElementById('message');
    message.textContent = 'The game could not be loaded: ' + reason +
                          '\nCheck the connection, then reload the page.';
    const reload = document.createElement('button');
    reload.type = 'button';
    reload.textContent = 'Reload';
    reload.addEventListener('click', () => location.reload());
    message.appendChild(document.createElement('br'));
    message.appendChild(reload);
    message.hidden = false;
    document.title = 'Snake (not loaded)';
  },

  loadGame() {
    const page = this;
    window.Module = {
      onAbort(what) {
        const text = String(what && what.message || what)
                         .replace(/^Aborted\((.*)\)/, '$1')
                         .replace(/ ?Build with -s ASSERTIONS=1 for more info\.?/, '');
        if (/fetch/i.test(text))
          page.failed('its code, snake.wasm, did not arrive.');
        else if (/WebAssembly|CompileError|LinkError|wasm/i.test(text))
          page.failed('its code, snake.wasm, is damaged (' + text + ').');
        else
          page.failed(text);
      },
    };
    const script = document.createElement('script');
    script.src = 'snake.js';
    script.onerror = () => page.failed('its script, snake.js, did not arrive.');
    script.onload = () => page.tellGame();
    document.body.appendChild(script);
  },

  start() {
    try {
      this.wholeNumbers = localStorage.getItem('snake.wholeNumbers') === '1';
    } catch (error) {
      this.wholeNumbers = false;
    }
    document.getElementById('whole').setAttribute('aria-pressed',
                                                  this.wholeNumbers ? 'true' : 'false');
    const coarse = window.matchMedia && matchMedia('(pointer: coarse)');
    if (coarse && coarse.matches) this.useTouch();
    if (coarse && coarse.addEventListener)
      coarse.addEventListener('change', () => coarse.matches && this.useTouch());
    window.addEventListener('pointerdown', (event) => {
      if (event.pointerType === 'touch') this.useTouch();
    }, true);
    window.addEventListener('touchstart', () => this.useTouch(), {capture: true, passive: true});

    const whole = document.getElementById('whole');
    whole.addEventListener('mousedown', (event) => event.preventDefault());
    whole.addEventListener('click', () => this.setWholeNumbers(!this.wholeNumbers));
    window.addEventListener('keydown', (event) => {
      if (event.key === 'F11' && event.shiftKey && !event.ctrlKey && !event.altKey) {
        event.preventDefault();
        event.stopImmediatePropagation();
        this.setWholeNumbers(!this.wholeNumbers);
      }
    }, true);

    new ResizeObserver(() => this.layOut()).observe(this.stage);
    const seen = new ResizeObserver((entries) => this.sizeSeen(entries[entries.length - 1]));
    try {
      seen.observe(this.screen, {box: 'device-pixel-content-box'});
    } catch (error) {
      seen.observe(this.screen);
    }
    // A move to a screen of another density changes the device pixels only.
    const watchDensity = () => {
      const query = matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
      query.addEventListener('change', () => {
        this.layOut();
        watchDensity();
      }, {once: true});
    };
    if (window.matchMedia) watchDensity();
    this.layOut();
    this.loadGame();

    if ('serviceWorker' in navigator && window.isSecureContext) {
      navigator.serviceWorker.register('sw.js').catch((error) =>
        console.warn('snake: no offline copy of the page: ' + error));
    }
  },
};

snakePage.start();
