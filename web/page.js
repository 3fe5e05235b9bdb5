// The page around the game: where the picture goes and how large it is, the
// touch controls' place beside or under it, the whole-number choice, the
// header's buttons and its menu on a narrow screen, the game's code (which
// index.html compiles as it downloads) handed to snake.js, a message in words
// when it cannot be had, and the service worker that keeps the page for
// offline play. The game itself and everything it asks of the browser are in
// snake.js.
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

  // How many device pixels to one of the picture's fit in width x height CSS
  // pixels: at least 1 where 640x480 device pixels fit, else less.
  roomIn(width, height) {
    const ratio = window.devicePixelRatio || 1;
    return Math.min(Math.floor(width * ratio) / 640, Math.floor(height * ratio) / 480);
  },

  // The largest 4:3 picture in width x height CSS pixels: its width in CSS
  // pixels, so that in device pixels it is the sharp fill, or a whole
  // multiple of 640x480 where one fits. Where not even 640x480 device pixels
  // fit, the canvas's own pixels, made smaller by the browser.
  pictureIn(width, height, whole) {
    const ratio = window.devicePixelRatio || 1;
    const room = this.roomIn(width, height);
    if (room < 1) return Math.max(64, Math.min(width, height * 4 / 3));
    const scale = whole ? Math.floor(room) : room;
    return Math.floor(640 * scale) / ratio;
  },

  // Beside the picture (left and right) or under it, wherever the picture
  // comes out larger; without touch, the picture alone. Whole numbers are
  // offered only where they keep at least half of the sharp picture's area
  // (a phone's would be a third), or to be turned off again.
  layOut() {
    const style = getComputedStyle(this.stage);
    this.placePicture(this.stage.clientWidth - parseFloat(style.paddingLeft) -
                          parseFloat(style.paddingRight),
                      this.stage.clientHeight - parseFloat(style.paddingTop) -
                          parseFloat(style.paddingBottom));
  },

  placePicture(width, height) {
    let mode = '';
    let room = [width, height];
    if (this.touch) {
      const side = [width - 2 * (this.groupWidth + this.gap), height];
      const below = [width, height - this.groupHeight - this.gap];
      mode = this.pictureIn(side[0], side[1], false) >= this.pictureIn(below[0], below[1], false) ?
          'side' : 'below';
      room = mode === 'side' ? side : below;
    }
    const sharp = this.pictureIn(room[0], room[1], false);
    const whole = this.pictureIn(room[0], room[1], true);
    const offered = this.roomIn(room[0], room[1]) >= 1 && whole * whole >= sharp * sharp / 2;
    document.getElementById('whole').hidden = !(offered || this.wholeNumbers);
    const pictureWidth = this.wholeNumbers ? whole : sharp;
    this.stage.className = mode;
    this.screen.style.width = pictureWidth + 'px';
    this.screen.style.height = pictureWidth * 3 / 4 + 'px';
    // Until the browser has counted them (sizeSeen), the device pixels as
    // the density makes them, so that the game's first frame has its size.
    if (!this.devicePixels) {
      const ratio = window.devicePixelRatio || 1;
      this.devicePixels = {width: Math.max(640, Math.round(pictureWidth * ratio)),
                           height: Math.max(480, Math.round(pictureWidth * 3 / 4 * ratio))};
    }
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

  // A message in words, and what the browser said behind a "details" element
  // for whoever wants to know.
  withDetail(element, text, detail) {
    element.textContent = text;
    if (!detail) return;
    const why = document.createElement('details');
    why.className = 'why';
    const summary = document.createElement('summary');
    summary.textContent = 'Details';
    const said = document.createElement('div');
    said.textContent = detail;
    why.append(summary, said);
    element.append(' ', why);
  },

  // What the player sees when the game cannot start: the reason in words,
  // what to do, and a way to try again.
  failed(reason, advice, detail) {
    const message = document.getElementById('message');
    this.withDetail(message, 'The game could not be loaded: ' + reason + '\n' + advice, detail);
    const reload = document.createElement('button');
    reload.type = 'button';
    reload.textContent = 'Reload';
    reload.addEventListener('click', () => location.reload());
    message.appendChild(document.createElement('br'));
    message.appendChild(reload);
    message.hidden = false;
    document.title = 'Snake (not loaded)';
  },

  notArrived(detail) {
    this.failed('a part of it did not arrive.', 'Check the connection, then reload the page.',
                detail);
  },

  damaged(detail) {
    this.failed('a part of it arrived damaged.', 'Reload the page to fetch it again.', detail);
  },

  // The game's code is on its way from the start of index.html (snakeCompiling).
  loadGame() {
    const page = this;
    window.Module = {
      // Instantiated at once, once compiled (most often while snake.js still
      // runs): the game draws its first frame before the page's first layout.
      instantiateWasm(imports, started) {
        snakeCompiling.then((module) => {
          let instance;
          try {
            instance = new WebAssembly.Instance(module, imports);
          } catch (error) {
            page.damaged('snake.wasm: ' + error);
            return;
          }
          started(instance, module);
        }, (error) => {
          if (error && error.missing) page.notArrived(error.detail);
          else page.damaged('snake.wasm: ' + error);
        });
        return {};
      },
      onAbort(what) {
        const text = String(what && what.message || what)
                         .replace(/^Aborted\((.*)\)/, '$1')
                         .replace(/ ?Build with -s ASSERTIONS=1 for more info\.?/, '');
        page.failed('it stopped on an error of its own.', 'Reload the page to start again.',
                    text);
      },
    };
    // snake.js comes next, and says when it has loaded (tellGame) or could
    // not be (notArrived).
  },

  // Each header button acts on the element the finger or the mouse went down
  // on, even if the page moved under it before it came up.
  pressedOn: null,
  actOnPressed() {
    document.addEventListener('pointerdown', (event) => {
      this.pressedOn = event.isPrimary && event.target.closest ?
          event.target.closest('header button, header a') : null;
    }, true);
    document.addEventListener('click', (event) => {
      const pressed = this.pressedOn;
      this.pressedOn = null;
      if (!pressed || !event.isTrusted || pressed.contains(event.target)) return;
      event.preventDefault();
      event.stopPropagation();
      pressed.click();
    }, true);
  },

  // The narrow screen's menu of the page's own buttons: open until one of
  // them is chosen or the page is touched elsewhere.
  listenToMenu() {
    const header = document.querySelector('header');
    const menu = document.getElementById('menu');
    const show = (open) => {
      header.classList.toggle('open', open);
      menu.setAttribute('aria-expanded', open ? 'true' : 'false');
    };
    menu.addEventListener('mousedown', (event) => event.preventDefault());
    menu.addEventListener('click', () => show(!header.classList.contains('open')));
    document.addEventListener('click', (event) => {
      if (!menu.contains(event.target)) show(false);
    });
  },

  start() {
    try {
      this.wholeNumbers = localStorage.getItem('snake.wholeNumbers') === '1';
    } catch (error) {
      this.wholeNumbers = false;
    }
    document.getElementById('whole').setAttribute('aria-pressed',
                                                  this.wholeNumbers ? 'true' : 'false');
    this.loadGame();
    const coarse = window.matchMedia && matchMedia('(pointer: coarse)');
    if (coarse && coarse.matches) this.useTouch();
    if (coarse && coarse.addEventListener)
      coarse.addEventListener('change', () => coarse.matches && this.useTouch());
    window.addEventListener('pointerdown', (event) => {
      if (event.pointerType === 'touch') this.useTouch();
    }, true);
    window.addEventListener('touchstart', () => this.useTouch(), {capture: true, passive: true});
    this.actOnPressed();
    this.listenToMenu();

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

    // The offline copy is made once the page has loaded, not while the game's
    // own files are on their way.
    if ('serviceWorker' in navigator && window.isSecureContext) {
      window.addEventListener('load', () => navigator.serviceWorker.register('sw.js').catch(
          (error) => console.warn('snake: no offline copy of the page: ' + error)));
    }
  },
};

snakePage.start();
