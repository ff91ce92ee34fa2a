// The browser program's figures, in Debian's headless Chromium on loopback against
// zavelle-server serving /play/:
//   transfer  bytes over the wire (compressed) of the page without the music, and the music
//   first     ms from navigation to the first picture on the canvas
//   pass      main-thread ms of a pass in play (the picture to the canvas, effects and music on)
// Each of ROUNDS rounds loads the page afresh and plays PLAY_SECONDS with the same keys; in
// the same round the native simulator plays 2000 passes of a bot's game (start-up included;
// before the page in every other round), so that the pass figure is also a ratio to native
// pairwise (the machine is shared). Medians of the rounds are printed, and their ranges.
//
// usage: NODE_PATH=build/web-tests/node_modules node bench/web/bench_web.js SERVER SIM BOTKEYS BUNDLE [ROUNDS]
"use strict";
const { chromium } = require("playwright-core");
const { spawn, execFileSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");

const [server, sim, botkeys, bundle, roundsArg] = process.argv.slice(2);
if (!bundle) { console.error("usage: node bench_web.js SERVER SIM BOTKEYS BUNDLE [ROUNDS]"); process.exit(2); }
const ROUNDS = Number(roundsArg || 7);
const PLAY_SECONDS = 12;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const range = (xs) => `${Math.min(...xs).toFixed(3)} to ${Math.max(...xs).toFixed(3)}`;
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); const m = s.length >> 1; return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2; };
const work = fs.mkdtempSync(path.join(os.tmpdir(), "zavelle-web-bench-"));

async function startServer() {
  const port = 20000 + Math.floor(Math.random() * 20000);
  const config = path.join(work, "server.json");
  fs.writeFileSync(config, JSON.stringify({ playBundle: bundle, publicUrl: "http://127.0.0.1:" + port }));
  const child = spawn(server, ["serve", "--listen", "127.0.0.1:" + port, "--database",
                               "sqlite:" + path.join(work, "db.sqlite"), "--config", config], { stdio: "ignore" });
  for (let i = 0; i < 50; i++) {
    await sleep(100);
    try { if ((await fetch(`http://127.0.0.1:${port}/healthz`)).ok) return { child, port }; } catch (e) { /* not yet */ }
  }
  child.kill();
  throw new Error("the server does not start");
}

function nativePassMs(keys) {
  const t0 = process.hrtime.bigint();
  execFileSync(sim, ["--seed", "7", "--keys", keys, "--frames", "2000"], { stdio: "ignore" });
  return Number(process.hrtime.bigint() - t0) / 1e6 / 2000;
}

async function main() {
  const keys = path.join(work, "bot.keys");
  fs.writeFileSync(keys, execFileSync(botkeys, ["7", "2000"]));
  const { child, port } = await startServer();
  const browser = await chromium.launch({ executablePath: "/usr/bin/chromium",
                                          args: ["--no-sandbox", "--autoplay-policy=no-user-gesture-required"] });
  const rows = [];
  try {
    for (let round = 0; round < ROUNDS; round++) {
      // The reference before the subject in every other round.
      const nativeFirst = round % 2 === 1 ? nativePassMs(keys) : null;
      const context = await browser.newContext({ viewport: { width: 1000, height: 760 } });
      const page = await context.newPage();
      await page.goto(`http://127.0.0.1:${port}/play/?seed=7`);
      for (let i = 0; i < 100; i++) {
        if (await page.evaluate(() => window.zavelle && window.zavelle.stats.firstFrameMs >= 0)) break;
        await sleep(20);
      }
      const first = await page.evaluate(() => window.zavelle.stats.firstFrameMs);
      // Sound on with the first key (the music loads then); a game played: pour, move, serve.
      await page.keyboard.press("Space");
      for (let i = 0; i < 200; i++) {
        if (await page.evaluate(() => window.zavelle.sound.music)) break;
        await sleep(25);
      }
      await page.evaluate(() => { window.zavelle.stats.passes = 0; window.zavelle.stats.passMs = 0; });
      const end = Date.now() + PLAY_SECONDS * 1000;
      for (let step = 0; Date.now() < end; step++) {
        await page.keyboard.down("Space"); await sleep(900); await page.keyboard.up("Space");
        await page.keyboard.press(step % 2 ? "ArrowLeft" : "ArrowRight"); await sleep(300);
      }
      const play = await page.evaluate(() => ({ ...window.zavelle.stats, sound: window.zavelle.sound }));
      const transfers = await page.evaluate(() => [performance.getEntriesByType("navigation")[0],
        ...performance.getEntriesByType("resource")].map((e) => ({ name: e.name, bytes: e.transferSize })));
      const music = transfers.filter((t) => t.name.endsWith(".opus")).reduce((a, t) => a + t.bytes, 0);
      const page_ = transfers.filter((t) => !t.name.endsWith(".opus")).reduce((a, t) => a + t.bytes, 0);
      const native = nativeFirst !== null ? nativeFirst : nativePassMs(keys);
      const passMs = play.passMs / play.passes;
      rows.push({ first, passMs, native, ratio: passMs / native, page: page_, music, passes: play.passes, sound: play.sound });
      console.log(`round ${round + 1}: first frame ${first.toFixed(0)} ms, pass ${passMs.toFixed(3)} ms ` +
                  `(${play.passes} passes; native ${native.toFixed(3)} ms, ratio ${(passMs / native).toFixed(1)}), ` +
                  `page ${page_} B, music ${music} B, sound ${JSON.stringify(play.sound)}`);
      await context.close();
    }
  } finally {
    await browser.close();
    child.kill();
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(`medians of ${ROUNDS} rounds: page ${(median(rows.map((r) => r.page)) / 1e6).toFixed(3)} MB compressed ` +
              `(goal 1.5), music ${(median(rows.map((r) => r.music)) / 1e6).toFixed(3)} MB (goal 2), ` +
              `first frame ${median(rows.map((r) => r.first)).toFixed(0)} ms (goal 1000), ` +
              `pass ${median(rows.map((r) => r.passMs)).toFixed(3)} ms (goal 1), ` +
              `${median(rows.map((r) => r.ratio)).toFixed(1)} x the native simulator's pass`);
  console.log(`ranges: first frame ${range(rows.map((r) => r.first))} ms, pass ${range(rows.map((r) => r.passMs))} ms, ` +
              `native pass ${range(rows.map((r) => r.native))} ms`);
}

main().catch((e) => { console.error(e); process.exit(1); });
