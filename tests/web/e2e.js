// The browser program end to end in Debian's headless Chromium, against a test score server
// that serves it at /play/: a game started and played with real key events, its canvas equal
// to the native simulator's frame for the same keys at the same pass; a dialog in Swedish
// used by keyboard; a best score registered; the settings kept over a reload; a touch-only
// game on a phone-size screen. Screenshots go to SHOTS_DIR.
//
// usage: node e2e.js SERVER SIM BUNDLE SHOTS_DIR
"use strict";
const { chromium } = require("playwright-core");
const { spawn, execFileSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");

const [server, sim, bundle, shots] = process.argv.slice(2);
if (!shots) { console.error("usage: node e2e.js SERVER SIM BUNDLE SHOTS_DIR"); process.exit(2); }
fs.mkdirSync(shots, { recursive: true });
const work = fs.mkdtempSync(path.join(os.tmpdir(), "zavelle-web-e2e-"));
const USER = "anna@example.se", PASSWORD = "hemligt77";
const failures = [];
function check(ok, what) { console.log((ok ? "ok: " : "FAILED: ") + what); if (!ok) failures.push(what); }
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function startServer() {
  const db = "sqlite:" + path.join(work, "scores.sqlite");
  execFileSync(server, ["member", "add", USER, "--name", "Anna", "--database", db], { input: PASSWORD + "\n" });
  // The module is the browser program's file: accepted as an official build.
  const module = fs.readdirSync(bundle).find((n) => n.endsWith(".wasm"));
  execFileSync(server, ["build", "accept", path.join(bundle, module), "--database", db]);
  for (let attempt = 0; attempt < 5; attempt++) {
    const port = 20000 + Math.floor(Math.random() * 20000);
    const config = path.join(work, "server.json");
    fs.writeFileSync(config, JSON.stringify({ playBundle: bundle, publicUrl: "http://127.0.0.1:" + port }));
    const child = spawn(server, ["serve", "--listen", "127.0.0.1:" + port, "--database", db, "--config", config],
                        { stdio: ["ignore", "ignore", "pipe"] });
    let log = "";
    child.stderr.on("data", (d) => { log += d; });
    for (let i = 0; i < 50; i++) {
      await sleep(100);
      if (child.exitCode !== null) break;
      try { if ((await fetch(`http://127.0.0.1:${port}/healthz`)).ok) return { child, port, db }; } catch (e) { /* not yet */ }
    }
    child.kill();
    console.log("server on port " + port + " did not start: " + log.slice(0, 300));
  }
  throw new Error("the test server does not start");
}

// The page's keys as the simulator's key script; a key let go before the next pass is a tap.
const NAMES = { 13: "ENTER", 32: "SPACE", 37: "LEFT", 38: "UP", 39: "RIGHT", 40: "DOWN", 112: "F1" };
function keyScript(log) {
  const lines = [];
  const downAt = {};
  for (const [pass, what, value] of log) {
    if (what === "command") { lines.push(`${pass} command ${value}`); continue; }
    if (what === "button") throw new Error("a panel button in a compared game");
    const name = NAMES[what];
    if (value) { downAt[what] = pass; lines.push(`${pass} ${name} down`); continue; }
    if (downAt[what] === pass) { lines.pop(); lines.push(`${pass} ${name} tap`); }
    else lines.push(`${pass} ${name} up`);
    delete downAt[what];
  }
  return lines.join("\n") + "\n";
}

// The keys a gamepad's log (window.zavelle.padLog) makes by the mapping every backend shares
// (src/platform/gamepad): A, Back, Start and the d-pad, the left stick beyond 16000 of 32767
// and back inside 10000; a pad gone lets go of all it held. The simulator replays them as keys.
const PAD_KEYS = [32, 112, 13, 38, 40, 37, 39];
function padKeyLog(padLog) {
  const log = [];
  const held = new Set();
  const stick = [0, 0];
  const set = (pass, vk, down) => {
    if (down === held.has(vk)) return;
    if (down) held.add(vk); else held.delete(vk);
    log.push([pass, vk, down ? 1 : 0]);
  };
  for (const [pass, , what, index, value] of padLog) {
    if (what === "button") set(pass, PAD_KEYS[index], value === 1);
    if (what === "axis") {
      const keys = index === 0 ? [37, 39] : [38, 40];
      const next = value >= 16000 ? 1 : value <= -16000 ? -1 :
        (stick[index] !== 0 && Math.sign(value) === stick[index] && Math.abs(value) > 10000) ? stick[index] : 0;
      if (next === stick[index]) continue;
      if (stick[index]) set(pass, keys[stick[index] < 0 ? 0 : 1], false);
      if (next) set(pass, keys[next < 0 ? 0 : 1], true);
      stick[index] = next;
    }
    if (what === "gone") for (const vk of [...held]) set(pass, vk, false);
  }
  return log;
}

// The canvas and the pass it shows, read at once; the native simulator's picture of that pass
// for the same seed and keys; equal pixel for pixel.
async function compareWithSimulator(page, name, fromPad = false) {
  const state = await page.evaluate(() => {
    const c = document.getElementById("screen");
    const data = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    return { passes: window.zavelle.passes, seed: window.zavelle.seed, log: window.zavelle.keyLog.slice(),
             padLog: window.zavelle.padLog.slice(),
             width: c.width, height: c.height, pixels: Array.from(data) };
  });
  if (fromPad) state.log = padKeyLog(state.padLog);
  const keys = path.join(work, name + ".keys");
  fs.writeFileSync(keys, keyScript(state.log.filter((e) => e[0] < state.passes)));
  const png = path.join(work, name + "-png");
  fs.mkdirSync(png, { recursive: true });
  const last = state.passes - 1;
  execFileSync(sim, ["--seed", String(state.seed >>> 0), "--keys", keys, "--frames", String(state.passes),
                     "--png", png, "--every", String(Math.max(1, last))]);
  const file = path.join(png, "frame-" + String(last).padStart(6, "0") + ".png");
  const expected = await page.evaluate(async (url) => {
    const img = new Image();
    img.src = url;
    await img.decode();
    const c = document.createElement("canvas");
    c.width = img.width; c.height = img.height;
    const g = c.getContext("2d");
    g.drawImage(img, 0, 0);
    return { width: img.width, height: img.height, pixels: Array.from(g.getImageData(0, 0, img.width, img.height).data) };
  }, "data:image/png;base64," + fs.readFileSync(file).toString("base64"));
  let differing = 0;
  for (let i = 0; i < state.pixels.length; i++) if (state.pixels[i] !== expected.pixels[i]) differing++;
  const same = expected.width === state.width && expected.height === state.height && differing === 0;
  check(same, `${name}: the canvas at pass ${last} is the simulator's frame (${differing} bytes differ)`);
  return state;
}

// Polls with evaluate (waitForFunction evaluates a string, which the page's policy forbids).
async function waitUntil(page, fn, arg, timeout = 10000) {
  const end = Date.now() + timeout;
  for (;;) {
    if (await page.evaluate(fn, arg)) return;
    if (Date.now() > end) throw new Error("timed out waiting for " + fn.toString().slice(0, 120));
    await sleep(50);
  }
}

async function openMenuCommand(page, id) {
  const item = page.locator(`#menu .items button[data-id="${id}"]`);
  const top = page.locator("#menu .top", { has: page.locator(`.items button[data-id="${id}"]`) }).locator("> button");
  await top.click();
  await item.click();
}

async function run() {
  const { child, port, db } = await startServer();
  const url = `http://127.0.0.1:${port}/play/`;
  const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox"] });
  try {
    // ---- a game played with keys, on a desktop-size page
    const context = await browser.newContext({ viewport: { width: 1000, height: 760 } });
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(e.message));
    const popups = [];
    context.on("page", (p) => popups.push(p.url()));
    // A seed whose game, with these keys, ends in a best score within a minute.
    const response = await page.goto(url + "?seed=0");
    check(response.status() === 200, "/play/ is served");
    await waitUntil(page, () => window.zavelle && window.zavelle.passes > 5, null, 10000);
    const wasm = await page.evaluate(() => performance.getEntriesByType("resource")
      .filter((e) => e.name.endsWith(".wasm")).map((e) => e.name));
    check(wasm.length >= 1 && new Set(wasm).size === 1 && /zavelle-core\.[0-9a-f]{12}\.wasm$/.test(wasm[0]),
          "the module is loaded under its hashed name " + wasm[0]);
    await page.screenshot({ path: path.join(shots, "1-title.png") });
    check(await page.evaluate(() => document.documentElement.lang) === "sv", "the page starts in the game's language, Swedish");

    await page.keyboard.press("Space");  // the title's start
    await sleep(2200);
    await page.keyboard.down("Space");   // pour at the bar and serve: a score to register
    await sleep(4000);
    await page.keyboard.up("Space");
    await page.keyboard.press("ArrowRight");
    await sleep(600);
    await page.keyboard.press("ArrowLeft");
    await sleep(400);
    await page.screenshot({ path: path.join(shots, "2-play.png") });
    await compareWithSimulator(page, "keys");
    const sound = await page.evaluate(() => window.zavelle.sound);
    check(sound.context === "running" && sound.musicLoaded && sound.music,
          "sound started with the first key: effects and the music playing (" + JSON.stringify(sound) + ")");

    // ---- F11: the browser's full screen on the picture, by a whole factor; F11 again leaves it
    const windowed = await page.evaluate(() => document.getElementById("screen").style.width);
    await page.keyboard.press("F11");
    await waitUntil(page, () => document.fullscreenElement && document.fullscreenElement.id === "stage");
    const full = await page.evaluate(() => ({ width: document.getElementById("screen").style.width, screen: screen.width, dpr: devicePixelRatio }));
    check(parseFloat(full.width) * full.dpr % 440 === 0 && parseFloat(full.width) <= full.screen, `F11 puts the picture in full screen at ${full.width} (windowed ${windowed})`);
    await page.screenshot({ path: path.join(shots, "2b-full-screen.png") });
    await page.keyboard.press("F11");
    await waitUntil(page, () => !document.fullscreenElement);

    // ---- a hidden tab stands still as a minimized window does, and goes on when shown
    const setHidden = (hidden) => page.evaluate((h) => {
      Object.defineProperty(document, "hidden", { value: h, configurable: true });
      document.dispatchEvent(new Event("visibilitychange"));
    }, hidden);
    await setHidden(true);
    await sleep(200);
    const hiddenAt = await page.evaluate(() => window.zavelle.stats.presents);
    await sleep(800);
    const hiddenAfter = await page.evaluate(() => ({ presents: window.zavelle.stats.presents, sound: window.zavelle.sound.context }));
    await setHidden(false);
    await sleep(600);
    const shownAfter = await page.evaluate(() => window.zavelle.stats.presents);
    check(hiddenAfter.presents === hiddenAt && hiddenAfter.sound === "suspended" && shownAfter > hiddenAfter.presents + 5,
          `hidden, the game stood still (pictures ${hiddenAt} to ${hiddenAfter.presents}, sound ${hiddenAfter.sound}); shown, it went on (${shownAfter})`);

    // ---- a dialog in Swedish, by keyboard: Tab moves within it; Escape closes it, as on the
    // desktop; opened again, Enter is its OK; the focus goes back to the game
    await openMenuCommand(page, 40030);
    await page.waitForSelector("#dialog[open]");
    await page.screenshot({ path: path.join(shots, "3-dialog-sv.png") });
    const shown = await page.evaluate(() => ({
      title: document.getElementById("dialog-title").textContent,
      body: document.getElementById("dialog").innerText + document.querySelector("#dialog textarea").value,
      modal: document.getElementById("dialog").matches(":modal"),
      labelled: document.getElementById("dialog").getAttribute("aria-labelledby"),
    }));
    check(shown.modal && shown.labelled === "dialog-title", "the information dialog is a modal HTML dialog named by its title");
    check(/[åäö]/i.test(shown.body) && shown.title.length > 0, "the dialog speaks Swedish: " + shown.title);
    await page.keyboard.press("Tab");
    check(await page.evaluate(() => document.getElementById("dialog").contains(document.activeElement)), "Tab stays within the dialog");
    await page.keyboard.press("Escape");
    let closedByEscape = false;
    for (let i = 0; i < 100 && !closedByEscape; ++i) {
      closedByEscape = await page.evaluate(() => !document.getElementById("dialog").open);
      if (!closedByEscape) await sleep(50);
    }
    check(closedByEscape, "Escape (Cancel) closes the information dialog, as on the desktop");
    await openMenuCommand(page, 40030);
    await page.waitForSelector("#dialog[open]");
    await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");
    await waitUntil(page, () => !document.getElementById("dialog").open);
    check(await page.evaluate(() => document.activeElement.id) === "screen", "Enter closes it and the game has the focus again");

    // ---- a link in a new tab; a blocked pop-up is said in the page, with the address
    const ovuno = page.locator("#panel button", { hasText: "www.ovuno.com" });
    const [tab] = await Promise.all([context.waitForEvent("page"), ovuno.click()]);
    const opened = await page.evaluate(() => window.zavelle.host.opened.slice());
    check(tab !== page && opened.length === 1 && opened[0].startsWith(`http://127.0.0.1:${port}/redirect.asp?`) && /button=ovuno/.test(opened[0]),
          "a link opens in a new tab: " + opened.join(", "));
    await tab.close();
    await page.evaluate(() => { window.open = () => null; });
    await ovuno.click();
    await waitUntil(page, () => document.querySelector("#notice a") !== null);
    const notice = await page.evaluate(() => ({ text: document.getElementById("notice").textContent,
                                                href: document.querySelector("#notice a").href }));
    check(/redirect\.asp/.test(notice.href) && notice.text.length > notice.href.length, "a blocked pop-up is said in the page: " + notice.text);
    await page.screenshot({ path: path.join(shots, "3b-popup-blocked.png") });

    // ---- the game ends (the guests wait for ever): register the best score
    await page.waitForSelector("#dialog[open]", { timeout: 120000 });
    check(await page.evaluate(() => document.getElementById("dialog").dataset.id) === "135", "game over asks to register the best score");
    await page.screenshot({ path: path.join(shots, "4-register-question.png") });
    await page.keyboard.press("Enter");  // Yes has the focus
    await waitUntil(page, () => document.getElementById("dialog").dataset.id === "131" &&
                                document.getElementById("dialog").open);
    const labels = await page.evaluate(() => [...document.querySelectorAll("#dialog input")].map((i) => i.getAttribute("aria-label")));
    check(labels.length === 2 && labels.every((l) => l && l.length > 0), "the login fields are labelled: " + labels.join(", "));
    await page.keyboard.type(USER);
    await page.keyboard.press("Tab");
    await page.keyboard.type(PASSWORD);
    await page.screenshot({ path: path.join(shots, "5-registration.png") });
    // The longest time between two animation frames while the form is measured and sent:
    // the machine measurement and the transfer must not hold the page (a held page would
    // show seconds here; the bound is loose for a busy machine).
    await page.evaluate(() => {
      window.longestGap = 0;
      let last = performance.now();
      (function f(now) {
        window.longestGap = Math.max(window.longestGap, now - last);
        last = now;
        if (!document.getElementById("message").open) requestAnimationFrame(f);
      })(last);
    });
    await page.keyboard.press("Enter");
    await page.waitForSelector("#message[open]", { timeout: 20000 });
    await page.screenshot({ path: path.join(shots, "6-registered.png") });
    const message = await page.evaluate(() => document.getElementById("message").innerText);
    const gap = await page.evaluate(() => window.longestGap);
    check(gap < 1000, `the page went on drawing while the form was measured and sent (longest gap ${gap.toFixed(0)} ms)`);
    await page.keyboard.press("Escape");  // Cancel: no member page
    await waitUntil(page, () => !document.getElementById("dialog").open);
    const rows = execFileSync(server, ["export", "--database", db]).toString().trim().split("\n").filter(Boolean).map((l) => JSON.parse(l));
    check(rows.length === 1 && rows[0].verified === 1,
          "the registration's proof was sent after the form and replayed: verified (" + (rows[0] && rows[0].reason) + ")");
    check(rows.length === 1 && JSON.stringify(rows[0]).includes(USER),
          "the score server recorded one registration for " + USER + " (" + message.split("\n")[0] + ")");
    console.log("registration: " + JSON.stringify(rows[0]));
    const stored = await page.evaluate(() => Object.keys(localStorage).map((k) => k + "=" + localStorage.getItem(k)).join("\n"));
    check(stored.includes("lastLogin\t1\t" + Buffer.from(USER).toString("hex")), "the last login is stored");

    // ---- English, then a reload: the language and the login are kept
    const panelSv = await page.evaluate(() => document.getElementById("panel").innerText);
    await openMenuCommand(page, 40025);
    await waitUntil(page, () => document.documentElement.lang === "en");
    const panelEn = await page.evaluate(() => document.getElementById("panel").innerText);
    check(panelEn !== panelSv && panelSv.includes("Spelinstruktioner"), "English relabels the buttons: " + panelEn.replace(/\n/g, " | "));
    await page.reload();
    await waitUntil(page, () => window.zavelle && window.zavelle.passes > 5);
    const after = await page.evaluate(() => ({ lang: document.documentElement.lang, panel: document.getElementById("panel").innerText,
                                              store: Object.keys(localStorage).map((k) => k + "=" + localStorage.getItem(k)).join("\n") }));
    check(after.lang === "en" && after.panel === panelEn, "after a reload the page is in English, the buttons relabelled");
    // The play time is written back when the program ends, here when the page goes.
    const timeValue = /(?:^|\n|=)time\t4\t[0-9a-f]{8}/;
    check(!timeValue.test(stored) && timeValue.test(after.store), "leaving the page wrote the play time back, as closing the window does");
    check(after.store.includes(Buffer.from(USER).toString("hex")), "after a reload the last login is kept");
    check(/ComputerID=ID\t3\t[0-9a-f]{32}/.test(after.store), "the machine id is kept");
    await page.screenshot({ path: path.join(shots, "7-reloaded-en.png") });
    check(errors.length === 0, "no script errors: " + errors.join("; "));
    await context.close();

    // ---- a game played with a gamepad, the Gamepad API stubbed: a drifting stick on the title,
    // A to start, the d-pad up to the bar, the stick down back to the first table, A held to
    // pour, the pad pulled out mid-pour: the simulator's game with the keys the pad made
    const padContext = await browser.newContext({ viewport: { width: 1000, height: 760 } });
    await padContext.addInitScript(() => {
      const buttons = Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 }));
      window.testPad = { index: 0, id: "Test pad", connected: true, mapping: "standard", buttons,
                         axes: [0, 0, 0, 0], timestamp: 0 };
      window.testPadPlugged = true;
      navigator.getGamepads = () => [window.testPadPlugged ? window.testPad : null, null, null, null];
    });
    const padPage = await padContext.newPage();
    const padErrors = [];
    padPage.on("pageerror", (e) => padErrors.push(e.message));
    await padPage.goto(url + "?seed=0");
    await waitUntil(padPage, () => window.zavelle && window.zavelle.passes > 5);
    const button = (b, down) => padPage.evaluate(([b, down]) => {
      window.testPad.buttons[b].pressed = down;
      window.testPad.buttons[b].value = down ? 1 : 0;
    }, [b, down]);
    const stickAt = (x, y) => padPage.evaluate(([x, y]) => { window.testPad.axes[0] = x; window.testPad.axes[1] = y; }, [x, y]);
    for (const [x, y] of [[0.2, -0.1], [-0.3, 0.25], [0.29, 0.3], [-0.15, -0.29], [0, 0]]) {
      await stickAt(x, y);
      await sleep(150);
    }
    check(padKeyLog(await padPage.evaluate(() => window.zavelle.padLog)).length === 0 &&
          (await padPage.evaluate(() => window.zavelle.padLog)).length >= 8,
          "a stick drifting inside the dead zone is read and makes no key");
    await button(0, true); await sleep(100); await button(0, false);     // A: start
    await sleep(2200);
    await button(12, true); await sleep(100); await button(12, false);   // d-pad up: the bar
    await sleep(600);
    await stickAt(0, 1); await sleep(100); await stickAt(0, 0);          // stick down
    await sleep(600);
    await button(0, true);                                               // A held: pour
    await sleep(4000);
    await padPage.evaluate(() => { window.testPadPlugged = false; });     // pulled out mid-pour
    await sleep(1500);
    await padPage.screenshot({ path: path.join(shots, "6b-gamepad.png") });
    const padGame = await compareWithSimulator(padPage, "gamepad", true);
    const made = padKeyLog(padGame.padLog);
    check(made.some((e) => e[1] === 38) && made.some((e) => e[1] === 40) &&
          made[made.length - 1][1] === 32 && made[made.length - 1][2] === 0 &&
          padGame.padLog[padGame.padLog.length - 1][2] === "gone",
          "the pad made SPACE, UP and DOWN, and SPACE went up when it was pulled out");
    check(padErrors.length === 0, "no script errors with a gamepad: " + padErrors.join("; "));
    await padContext.close();

    // ---- a screen of 1.5 device pixels a CSS pixel: the picture at whole device pixels
    const dense = await browser.newContext({ viewport: { width: 1400, height: 1000 }, deviceScaleFactor: 1.5 });
    const densePage = await dense.newPage();
    await densePage.goto(url);
    await waitUntil(densePage, () => window.zavelle && window.zavelle.passes > 2);
    const denseWidth = await densePage.evaluate(() => document.getElementById("screen").getBoundingClientRect().width * devicePixelRatio);
    check(Math.abs(denseWidth / 440 - Math.round(denseWidth / 440)) < 1e-6 && denseWidth >= 880,
          `on a 1.5x screen the picture is ${denseWidth} device pixels wide, a whole factor`);
    await densePage.screenshot({ path: path.join(shots, "7b-high-dpi.png") });
    await dense.close();

    // ---- a phone: the picture fills the width, a game played by touch alone
    const phone = await browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true, deviceScaleFactor: 3 });
    const mobile = await phone.newPage();
    await mobile.goto(url);
    await waitUntil(mobile, () => window.zavelle && window.zavelle.passes > 5);
    const layout = await mobile.evaluate(() => ({ canvas: document.getElementById("screen").getBoundingClientRect().width,
                                                  touch: getComputedStyle(document.getElementById("touch")).display }));
    check(layout.canvas >= 380 && layout.touch !== "none", `on a phone the picture is ${layout.canvas}px wide and the touch keys show`);
    const cdp = await phone.newCDPSession(mobile);
    async function touch(selector, holdMs) {
      const box = await mobile.locator(selector).boundingBox();
      const point = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
      await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [point] });
      await sleep(holdMs);
      await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
    }
    await touch('#touch button[data-key="32"]', 30);   // start
    await sleep(500);
    await touch('#touch button[data-key="32"]', 2000); // pour
    await touch('#touch button[data-key="39"]', 30);
    await sleep(500);
    await mobile.screenshot({ path: path.join(shots, "8-phone.png") });
    const played = await compareWithSimulator(mobile, "touch");
    check(played.log.some((e) => e[1] === 32 && e[2] === 1) && played.log.length >= 4, "the touch keys reached the game");
    await phone.close();
  } finally {
    await browser.close();
    child.kill();
  }
}

run().then(() => {
  fs.rmSync(work, { recursive: true, force: true });
  if (failures.length) { console.log(failures.length + " failed"); process.exit(1); }
  console.log("all passed");
}, (e) => { console.log("FAILED: " + (e && e.stack || e)); process.exit(1); });
