// The browser build as a player meets it: headless Chromium opens the page from a server on
// 127.0.0.1 and plays title -> stage select -> stage 1 -> its clear with real mouse and key
// events. With "?frames=held" the page runs each frame only when the test lets it, so that its
// frames can be set beside the headless runner's, pixel for pixel, for the same input:
//   - the title and a frame of stage 1 in play;
//   - the progress: Save.dat after the clear, and again after a reload, where the stage select
//     shows stage 1 cleared (compared with the runner given that save file);
//   - a write that cannot reach the browser's storage (IndexedDB refuses it) after clearing
//     stage 2: after a reload the previous progress is there, not a broken one;
//   - a slip taken back with the undo key, frame for frame as the runner takes it back;
//   - the sound: suspended before the first click, running after it.
// Then the page as it runs for a player (frames not held), also on a display faster than 60 Hz,
// and the figures (download size, time to the first frame, frame time) are printed.
// Speeds are printed, never asserted.
//
// usage: node browser_test.mjs --site BUILD-WEB --sim PEBBLOR-SIM --data BUILD --source SOURCE [--out DIR]
import { createServer } from 'node:http';
import { readFileSync, writeFileSync, mkdirSync, mkdtempSync, rmSync, statSync, readdirSync, existsSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join, extname, resolve, sep } from 'node:path';
import { findChromium, launchBrowser } from './cdp.mjs';
import { decodePng, encodePng } from './png.mjs';

const Width = 800, Height = 640;
const Away = -100000;   // the pointer before it has been over the page

function parseArguments(argv) {
  const options = {};
  for (let i = 2; i < argv.length; i += 2) {
    const name = argv[i].replace(/^--/, '');
    if (!['site', 'sim', 'data', 'source', 'out'].includes(name) || i + 1 >= argv.length) {
      console.error(`browser_test: unknown or incomplete argument ${argv[i]}`);
      process.exit(2);
    }
    options[name] = resolve(argv[i + 1]);
  }
  for (const needed of ['site', 'sim', 'data', 'source']) {
    if (!options[needed]) {
      console.error(`browser_test: --${needed} is missing`);
      process.exit(2);
    }
  }
  options.out = options.out || join(options.site, 'test-output');
  return options;
}

const options = parseArguments(process.argv);
function check(condition, what) {
  if (!condition) throw new Error(what);
}

// ---- input scripts -----------------------------------------------------------------------------

const keyOfChar = {
  '<': 'ArrowLeft', '>': 'ArrowRight', '^': 'ArrowUp', 'v': 'ArrowDown', a: 'KeyA', d: 'KeyD', w: 'KeyW', s: 'KeyS',
  z: 'KeyZ', b: 'Backspace', h: 'KeyH',
};
const keyEvents = {
  ArrowLeft: ['ArrowLeft', 37], ArrowRight: ['ArrowRight', 39], ArrowUp: ['ArrowUp', 38], ArrowDown: ['ArrowDown', 40],
  KeyA: ['a', 65], KeyD: ['d', 68], KeyW: ['w', 87], KeyS: ['s', 83], KeyZ: ['z', 90], Backspace: ['Backspace', 8],
  KeyH: ['h', 72],
};

// Lines of the runner's script format: "COUNT X Y BUTTONS KEYS".
function readScript(text) {
  const lines = [];
  for (const raw of text.split('\n')) {
    const line = raw.replace(/#.*/, '').trim();
    if (!line) continue;
    const [count, x, y, buttons, keys] = line.split(/\s+/);
    lines.push({ count: +count, x: +x, y: +y, buttons: +buttons, keys: keys === '-' ? '' : keys });
  }
  return lines;
}

const line = (count, x, y, buttons = 0, keys = '') => ({ count, x, y, buttons, keys });
// A click whose press and release both come before the frame: the page latches the press.
const tap = (x, y) => ({ count: 1, x, y, buttons: 1, keys: '', tap: true });

function scriptText(lines) {
  return lines.map((l) => `${l.count} ${l.x} ${l.y} ${l.buttons} ${l.keys || '-'}`).join('\n') + '\n';
}
const framesOf = (lines) => lines.reduce((sum, l) => sum + l.count, 0);

const solution1 = readScript(readFileSync(join(options.source, 'assets/stages/01.solution'), 'utf8'));
const solution2 = readScript(readFileSync(join(options.source, 'assets/stages/02.solution'), 'utf8'));

// From the page's first frame (before any input) to the stage select, then stage N chosen; the
// stage select's fade-out runs until the stage is shown.
const titleFrame = 120;
// The page's first frame runs as it loads, before any input can reach it.
const toStageSelect = [{ ...line(1, Away, Away), onLoad: true }, line(titleFrame - 1, 400, 320), tap(400, 320), line(100, 400, 320)];
const selectFrame = framesOf(toStageSelect);
const chooseStage = (x) => [tap(x, 320), line(61, x, 320)];
const stage1Run = [...toStageSelect, ...chooseStage(160), ...solution1, line(90, 400, 320)];
const stage2Run = [...toStageSelect, ...chooseStage(280), ...solution2, line(90, 400, 320)];
// A frame of stage 1 in play: the first piece awake and on its way.
const playFrame = framesOf([...toStageSelect, ...chooseStage(160)]) + 60;
// A slip on stage 1 taken back: the orange piece woken and walked, then a tap of Z.
const slip = [...toStageSelect, ...chooseStage(160), tap(239, 432), line(40, 239, 432, 0, '>'), line(5, 239, 432)];
const slipFrame = framesOf(slip);
const undoRun = [...slip, line(1, 239, 432, 0, 'z'), line(30, 239, 432)];
const undoFrame = framesOf(undoRun);

// ---- the headless runner's frames --------------------------------------------------------------

const work = mkdtempSync(join(tmpdir(), 'pebblor-web-test-'));
function runnerShots(name, lines, frames, saveText) {
  const script = join(work, `${name}.txt`);
  writeFileSync(script, scriptText(lines));
  const args = ['--data', options.data, '--inputs', script];
  if (saveText !== undefined) {
    const save = join(work, `${name}-Save.dat`);
    writeFileSync(save, saveText);
    args.push('--save', save);
  }
  const shots = {};
  for (const frame of frames) {
    shots[frame] = join(work, `${name}-${frame}.png`);
    args.push('--shot', `${frame}:${shots[frame]}`);
  }
  execFileSync(options.sim, args, { stdio: ['ignore', 'ignore', 'inherit'] });
  const pictures = {};
  for (const frame of frames) pictures[frame] = decodePng(readFileSync(shots[frame]));
  return pictures;
}

// ---- the page's server -------------------------------------------------------------------------

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.data': 'application/octet-stream' };
function serve(root) {
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    const file = resolve(root, '.' + (path.endsWith('/') ? path + 'index.html' : path));
    if (!file.startsWith(root + sep) || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-store' });
    response.end(readFileSync(file));
  });
  return new Promise((done) => server.listen(0, '127.0.0.1', () => done(server)));
}

// ---- the page ----------------------------------------------------------------------------------

async function canvasRect(page) {
  return page.evaluate(`(() => { const r = document.getElementById('screen').getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height }; })()`);
}

// Game pixel -> the page's CSS pixels, on the pixel's centre (the page is scaled).
const toPage = (rect, x, y) => [rect.left + (x + 0.5) * rect.width / Width, rect.top + (y + 0.5) * rect.height / Height];

async function frameShown(page) { return page.evaluate('window.pebblor.framesShown'); }

async function canvasPixels(page) {
  const base64 = await page.evaluate(`(() => {
    const data = Module.pebblorHost.context.getImageData(0, 0, ${Width}, ${Height}).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    return btoa(text); })()`);
  return Buffer.from(base64, 'base64');
}

// Replays script lines from the page's current frame on, with real input events; calls
// `at(frame)` whenever a frame in `stops` has been shown.
async function play(page, rect, lines, state, stops = [], at = async () => {}) {
  let frame = await frameShown(page);
  for (const l of lines) {
    if (l.onLoad) continue;   // the page ran that frame as it loaded
    const [px, py] = toPage(rect, l.x, l.y);
    if (l.x !== state.x || l.y !== state.y) await page.mouse('mouseMoved', px, py, 'none', state.buttons);
    for (const [bit, name] of [[1, 'left'], [2, 'right']]) {
      if ((l.buttons & bit) && !(state.buttons & bit)) await page.mouse('mousePressed', px, py, name, state.buttons | bit);
      if (!(l.buttons & bit) && (state.buttons & bit)) await page.mouse('mouseReleased', px, py, name, state.buttons & ~bit);
      state.buttons = (state.buttons & ~bit) | (l.buttons & bit);
    }
    if (l.tap) {
      await page.mouse('mouseReleased', px, py, 'left', state.buttons & ~1);
      state.buttons &= ~1;
    }
    const wanted = new Set([...l.keys].map((c) => keyOfChar[c]));
    for (const code of Object.keys(keyEvents)) {
      const [key, keyCode] = keyEvents[code];
      if (wanted.has(code) && !state.keys.has(code)) await page.key('keyDown', code, key, keyCode);
      if (!wanted.has(code) && state.keys.has(code)) await page.key('keyUp', code, key, keyCode);
    }
    state.keys = wanted;
    state.x = l.x;
    state.y = l.y;
    let left = l.count;
    while (left > 0) {
      // Run up to the next stop inside this line, if any.
      const next = stops.filter((s) => s > frame && s <= frame + left).sort((a, b) => a - b)[0];
      const step = next ? next - frame : left;
      frame = await Promise.race([page.evaluate(`window.pebblor.advance(${step})`), new Promise((_, fail) => setTimeout(() =>
        fail(new Error(`frame ${frame} + ${step} did not come within 30 s; page errors: ${page.errors.join('; ')}; console: ${page.consoleLines.slice(-5).join(' | ')}`)), 30000))]);
      left -= step;
      if (next) await at(frame);
    }
  }
  return frame;
}

function compareFrames(name, browserRgba, reference) {
  let differ = 0, first = null;
  for (let i = 0; i < Width * Height; ++i) {
    const a = 4 * i;
    if (browserRgba[a] !== reference.rgba[a] || browserRgba[a + 1] !== reference.rgba[a + 1] || browserRgba[a + 2] !== reference.rgba[a + 2]) {
      if (!first) first = [i % Width, Math.floor(i / Width)];
      differ++;
    }
  }
  if (differ) {
    mkdirSync(options.out, { recursive: true });
    writeFileSync(join(options.out, `${name}-browser.png`), encodePng(Width, Height, browserRgba));
    writeFileSync(join(options.out, `${name}-runner.png`), encodePng(Width, Height, reference.rgba));
  }
  check(reference.width === Width && reference.height === Height, `${name}: the runner's shot is ${reference.width} x ${reference.height}`);
  check(differ === 0, `${name}: ${differ} pixels differ from the headless runner's frame, the first at (${first}); both are in ${options.out}`);
  console.log(`web: ${name} frame equals the headless runner's, pixel for pixel`);
}

async function openPage(page, url) {
  await page.navigate(url);
  await page.waitFor('window.pebblor && window.pebblor.framesShown >= 1', 60, 'the first frame');
  check(page.errors.length === 0, `errors in the page: ${page.errors.join('; ')}`);
  return canvasRect(page);
}

const saveText = (cleared) => Array.from({ length: 100 }, (_, i) => (cleared.includes(i + 1) ? 1 : 0) + ',').join('');

// ---- the test ----------------------------------------------------------------------------------

async function main() {
  const chromium = findChromium();
  if (!chromium) throw new Error('no chromium on PATH (apt-get install chromium), nor PEBBLOR_CHROMIUM set');
  for (const file of ['index.html', 'pebblor.js', 'pebblor.wasm', 'pebblor.data'])
    check(existsSync(join(options.site, file)), `${file} is missing from ${options.site}: run scripts/web.sh`);

  const stage1Shots = runnerShots('stage1', stage1Run, [titleFrame, playFrame]);
  const selectShots = runnerShots('select', toStageSelect, [selectFrame], saveText([1]));
  const undoShots = runnerShots('undo', undoRun, [slipFrame, undoFrame], saveText([1]));

  const server = await serve(options.site);
  const origin = `http://127.0.0.1:${server.address().port}`;
  // Not the page's own size: the picture is scaled, and the input is scaled back.
  const browser = await launchBrowser({ executable: chromium, width: 1000, height: 700, extraFlags: ['--autoplay-policy=document-user-activation-required'] });
  try {
    const page = await browser.page();
    await page.setViewport(1000, 700);

    // 1. A fresh browser: title, stage select, stage 1 solved; frames compared on the way.
    let rect = await openPage(page, `${origin}/?frames=held`);
    check(Math.abs(rect.height - 700) < 0.5 && Math.abs(rect.width - 875) < 0.5, `the canvas is shown ${rect.width} x ${rect.height}, not 875 x 700`);
    check(await page.evaluate(`window.pebblor.readProgress('pebblor/Save.dat')`) === null, 'a fresh browser already holds a save file');
    await play(page, rect, stage1Run, { x: Away, y: Away, buttons: 0, keys: new Set() }, [titleFrame, playFrame], async (frame) => {
      const name = frame === titleFrame ? 'title' : 'stage 1 in play';
      compareFrames(name, await canvasPixels(page), stage1Shots[frame]);
      // The sound waits for the player's first click (the title's), as browsers require.
      const audio = await page.evaluate('window.pebblor.audioState');
      const expected = frame === titleFrame ? 'suspended' : 'running';
      check(audio === expected, `the sound is ${audio} ${frame === titleFrame ? 'before' : 'after'} the first click`);
    });
    const afterClear = await page.evaluate(`window.pebblor.readProgress('pebblor/Save.dat')`);
    check(afterClear === saveText([1]), `Save.dat after the clear holds ${JSON.stringify(afterClear)}`);
    // The save's sync waited for IndexedDB within its frame.
    check(await page.evaluate('window.pebblor.storage.stored') >= 1, 'the save was not stored in the browser');
    console.log('web: stage 1 cleared with real input; Save.dat written and stored');

    // 2. A reload: the progress comes back, and the stage select shows stage 1 cleared.
    rect = await openPage(page, `${origin}/?frames=held`);
    const reloaded = await page.evaluate(`window.pebblor.readProgress('pebblor/Save.dat')`);
    check(reloaded === saveText([1]), `Save.dat after a reload holds ${JSON.stringify(reloaded)}`);
    const state = { x: Away, y: Away, buttons: 0, keys: new Set() };
    await play(page, rect, toStageSelect, state, [selectFrame], async () => {
      compareFrames('stage select after a reload', await canvasPixels(page), selectShots[selectFrame]);
    });

    // 3. Stage 2 cleared while the browser's storage refuses every write: the save's sync fails,
    //    so the game keeps its previous save file, and a reload finds the previous progress.
    const storedBefore = await page.evaluate('window.pebblor.storage.stored');
    await page.evaluate(`IDBObjectStore.prototype.put = function () {
      throw new DOMException('the test refuses the write', 'QuotaExceededError'); }; true`);
    await play(page, rect, stage2Run.slice(toStageSelect.length), state);
    const storage = await page.evaluate('window.pebblor.storage');
    check(storage.failed >= 1 && storage.syncing === 0, `the refused write was not seen: ${JSON.stringify(storage)}`);
    check(storage.stored === storedBefore, 'a refused write counted as stored');
    const inGame = await page.evaluate(`window.pebblor.readProgress('pebblor/Save.dat')`);
    check(inGame === saveText([1]), `Save.dat in the game after a refused write holds ${JSON.stringify(inGame)}`);
    await openPage(page, `${origin}/?frames=held`);
    const kept = await page.evaluate(`window.pebblor.readProgress('pebblor/Save.dat')`);
    check(kept === saveText([1]), `after a refused write and a reload Save.dat holds ${JSON.stringify(kept)}`);
    console.log('web: the progress survives a reload; a refused write leaves the previous progress');

    // 4. The undo key: a slip on stage 1 taken back with Z, as the runner takes it back.
    rect = await openPage(page, `${origin}/?frames=held`);
    const shown = {};
    await play(page, rect, undoRun, { x: Away, y: Away, buttons: 0, keys: new Set() }, [slipFrame, undoFrame], async (frame) => {
      shown[frame] = await canvasPixels(page);
      compareFrames(frame === slipFrame ? 'the slip' : 'the slip taken back', shown[frame], undoShots[frame]);
    });
    check(!shown[slipFrame].equals(shown[undoFrame]), 'taking the slip back changed nothing on the screen');

    // 5. The page as a player has it: frames at their own pace, sound from the first click.
    rect = await openPage(page, `${origin}/`);
    check(await page.evaluate('window.pebblor.heldFrames') === false, 'the plain page holds its frames');
    const firstFrameMs = await page.evaluate('window.pebblor.firstFrameMs');
    // Frames' work (the game's frame and the copy into the page, without the wait) over a few
    // seconds of the title, then of the stage select after a click.
    const measure = async (seconds) => {
      const framesBefore = await frameShown(page);
      const started = Date.now();
      await new Promise((r) => setTimeout(r, seconds * 1000));
      const frames = (await frameShown(page)) - framesBefore;
      const elapsed = (Date.now() - started) / 1000;
      const work = (await page.evaluate('window.pebblor.frameWork()')).slice(-Math.min(frames, 600)).sort((x, y) => x - y);
      const at = (q) => work[Math.min(work.length - 1, Math.floor(q * work.length))] || 0;
      const mean = work.reduce((sum, v) => sum + v, 0) / Math.max(1, work.length);
      return { frames, rate: frames / elapsed, text: `${(frames / elapsed).toFixed(1)} frames/s, work mean ${mean.toFixed(2)} ms, ` +
        `median ${at(0.5).toFixed(2)} ms, 95% ${at(0.95).toFixed(2)} ms over ${work.length} frames` };
    };
    const title = await measure(2);
    check(title.frames > 0, 'the game shows no new frames when they are not held');
    const [cx, cy] = toPage(rect, 400, 320);
    await page.mouse('mouseMoved', cx, cy);
    await page.mouse('mousePressed', cx, cy, 'left', 1);
    await page.mouse('mouseReleased', cx, cy, 'left', 0);
    const select = await measure(3);
    const bytes = ['index.html', 'pebblor.js', 'pebblor.wasm', 'pebblor.data'].map((f) => statSync(join(options.site, f)).size);
    mkdirSync(options.out, { recursive: true });
    writeFileSync(join(options.out, 'stage-select.png'), await page.screenshotPng());
    console.log(`web: figures: download ${(bytes.reduce((s, v) => s + v, 0) / 1048576).toFixed(1)} MiB ` +
      `(page ${bytes[0]} B, script ${bytes[1]} B, module ${bytes[2]} B, data ${bytes[3]} B); ` +
      `first frame ${firstFrameMs.toFixed(0)} ms after the page was asked for; ` +
      `title ${title.text}; stage select ${select.text}`);
    check(page.errors.length === 0, `errors in the page: ${page.errors.join('; ')}`);

    // 6. A display faster than 60 Hz: Chromium's refresh unthrottled. The page's refreshes and
    //    the game's frames per second are printed (the game keeps its own 60).
    const fast = await launchBrowser({ executable: chromium, width: 800, height: 640,
      extraFlags: ['--disable-frame-rate-limit', '--disable-gpu-vsync'] });
    try {
      const fastPage = await fast.page();
      await openPage(fastPage, `${origin}/`);
      const rates = await fastPage.evaluate(`new Promise((done) => {
        let refreshes = 0;
        const start = performance.now(), frames = window.pebblor.framesShown;
        const tick = () => {
          refreshes++;
          const seconds = (performance.now() - start) / 1000;
          if (seconds < 3) requestAnimationFrame(tick);
          else done({ refreshes: refreshes / seconds, frames: (window.pebblor.framesShown - frames) / seconds });
        };
        requestAnimationFrame(tick); })`);
      console.log(`web: figures: refresh unthrottled: ${rates.refreshes.toFixed(1)} refreshes/s, the game ${rates.frames.toFixed(1)} frames/s`);
    } finally {
      await fast.close();
    }
  } finally {
    await browser.close();
    server.close();
    rmSync(work, { recursive: true, force: true });
  }
}

main().then(() => {
  console.log('web: browser test passed');
  process.exit(0);
}, (error) => {
  console.error(`web: browser test FAILED: ${error.message}`);
  process.exit(1);
});
