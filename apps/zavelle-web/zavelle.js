// The page's side of zavelle-web: the canvas, the HTML menu, buttons and dialogs, keys,
// sound, storage, fetch and links. The module calls Module.host; the page drives the passes.
"use strict";
(function () {
  const game = document.getElementById("game");
  const canvas = document.getElementById("screen");
  const context = canvas.getContext("2d");
  const menuBar = document.getElementById("menu");
  const panel = document.getElementById("panel");
  const notice = document.getElementById("notice");
  const dialog = document.getElementById("dialog");
  const dialogBody = document.getElementById("dialog-body");
  const messageDialog = document.getElementById("message");

  // Windows-1252, both ways.
  const decoder = new TextDecoder("windows-1252");
  const encodeMap = new Map();
  for (let b = 0; b < 256; b++) encodeMap.set(decoder.decode(new Uint8Array([b])), b);
  const text = (bytes) => decoder.decode(bytes);
  function encode(s) {
    const out = [];
    let unsendable = false;
    for (const ch of s) {
      const b = encodeMap.get(ch);
      if (b === undefined) { out.push(0x3f); unsendable = true; } else out.push(b);
    }
    return { bytes: new Uint8Array(out), unsendable };
  }
  // "&Game" with its mnemonic; "Text\tF2" with its key.
  const label = (s) => s.replace(/&(.)/g, "$1");

  let core = null;
  let busy = false;  // a call of the module is suspended (a message box, a transfer)
  let image = null;
  const keyLog = [];  // [pass, key, down]: the keys as the simulator's script writes them

  // Whole factors with crisp pixels; on a phone (as the stylesheet tells it) the width.
  const phone = window.matchMedia("(max-width: 700px), (pointer: coarse)");
  function fitScale() {
    const inFullScreen = document.fullscreenElement != null;
    if (phone.matches && !inFullScreen) {
      canvas.style.width = "100%";
      canvas.style.height = "auto";
      return;
    }
    // Whole factors of the screen's own pixels (a high-DPI screen has several a CSS pixel).
    const dpr = window.devicePixelRatio || 1;
    const width = (inFullScreen ? window.screen.width : document.documentElement.clientWidth - 16) * dpr;
    const height = (inFullScreen ? window.screen.height : window.innerHeight - 140) * dpr;
    const s = Math.max(1, Math.floor(Math.min(width / 440, height / 330)));
    canvas.style.width = 440 * s / dpr + "px";
    canvas.style.height = 330 * s / dpr + "px";
  }
  phone.addEventListener("change", fitScale);
  window.addEventListener("resize", fitScale);
  // A window moved to a screen of another density.
  (function watchDensity() {
    window.matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener("change", () => { fitScale(); watchDensity(); }, { once: true });
  })();
  document.addEventListener("fullscreenchange", fitScale);

  // ---- sound: the mixer's passes queued a little ahead; the music looped
  let audio = null, nextTime = 0, musicBuffer = null, musicSource = null, musicWanted = false;
  let musicGain = null;
  function startAudio() {
    if (audio) { if (audio.state === "suspended") audio.resume(); return; }
    const Ctx = window.AudioContext || window.webkitAudioContext;
    if (!Ctx) return;
    audio = new Ctx({ sampleRate: 44100 });
    musicGain = audio.createGain();
    musicGain.connect(audio.destination);
    const music = game.dataset.music;
    if (music) {
      fetch(music).then((r) => r.ok ? r.arrayBuffer() : Promise.reject(r.status))
        .then((data) => audio.decodeAudioData(data))
        .then((buffer) => { musicBuffer = buffer; if (musicWanted) playMusic(); })
        .catch(() => { notice.textContent = ""; });
    }
  }
  function playMusic() {
    if (!audio || !musicBuffer || musicSource) return;
    musicSource = audio.createBufferSource();
    musicSource.buffer = musicBuffer;
    musicSource.loop = true;
    const frames = Number(game.dataset.musicFrames || 0);
    if (frames > 0) { musicSource.loopStart = 0; musicSource.loopEnd = frames / musicBuffer.sampleRate; }
    musicSource.connect(musicGain);
    musicSource.start();
  }
  function stopMusic() {
    if (musicSource) { musicSource.stop(); musicSource.disconnect(); musicSource = null; }
  }

  // ---- keys
  const KEYS = { Enter: 13, NumpadEnter: 13, Space: 32, ArrowLeft: 37, ArrowUp: 38,
                 ArrowRight: 39, ArrowDown: 40, F1: 112, F11: 122 };
  const held = new Set();
  function key(vk, down) {
    if (!core || busy) return;
    if (down === held.has(vk)) return;
    if (down) held.add(vk); else held.delete(vk);
    keyLog.push([core._zw_passes(), vk, down ? 1 : 0]);
    core._zw_key(vk, down ? 1 : 0);
  }
  document.addEventListener("keydown", (e) => {
    startAudio();
    if (dialog.open || messageDialog.open) return;
    const vk = KEYS[e.code];
    if (vk === undefined || e.target.closest("#menu, #panel")) return;
    e.preventDefault();
    if (vk === 122) {  // the window's full-screen switch, as F11 is on the desktop
      if (!e.repeat && core && !busy) core._zw_maximize();
      return;
    }
    key(vk, true);
  });
  document.addEventListener("keyup", (e) => {
    const vk = KEYS[e.code];
    if (vk !== undefined) key(vk, false);
  });
  window.addEventListener("blur", () => { for (const vk of [...held]) key(vk, false); });
  document.addEventListener("pointerdown", startAudio, { capture: true });
  for (const b of document.querySelectorAll("#touch button")) {
    const vk = Number(b.dataset.key);
    b.addEventListener("pointerdown", (e) => { e.preventDefault(); b.setPointerCapture(e.pointerId); key(vk, true); });
    for (const end of ["pointerup", "pointercancel", "lostpointercapture"])
      b.addEventListener(end, () => key(vk, false));
    b.addEventListener("contextmenu", (e) => e.preventDefault());
  }

  // The game's full screen is the browser's, on the picture's box. The request comes from
  // the pass after the key or the menu command, within the browser's time for a gesture.
  const stage = document.getElementById("stage");
  let gameFull = false;
  function setFullScreen(on) {
    gameFull = on;
    const isFull = document.fullscreenElement != null;
    if (on === isFull) return true;
    if (!on) { document.exitFullscreen().catch(() => {}); return true; }
    if (!stage.requestFullscreen) return false;
    stage.requestFullscreen().catch(() => {
      say(lang().noFullScreen);
      if (gameFull && core && !busy) core._zw_maximize();  // the game's switch goes back
    });
    return true;
  }
  document.addEventListener("fullscreenchange", () => {
    // Left by the browser (Escape): the game's switch follows.
    if (!document.fullscreenElement && gameFull && core && !busy) core._zw_maximize();
  });

  // ---- the page's own words, in the game's language (from the menu's language mark)
  let swedish = false;
  const WORDS = {
    en: { popup: "The browser blocked the new tab. Allow pop-ups for this page, or open: ",
          noFullScreen: "Full screen was refused by the browser.",
          ended: "The game has ended. Reload the page to play again." },
    sv: { popup: "Webbläsaren stoppade den nya fliken. Tillåt popup-fönster för sidan, eller öppna: ",
          noFullScreen: "Webbläsaren tillät inte helskärm.",
          ended: "Spelet är avslutat. Ladda om sidan för att spela igen." },
  };
  const lang = () => WORDS[swedish ? "sv" : "en"];
  function say(s) { notice.textContent = s; }

  // ---- menu
  let menuModel = [];
  function closeMenus() { for (const t of menuBar.querySelectorAll(".top.open")) t.classList.remove("open"); }
  document.addEventListener("pointerdown", (e) => { if (!e.target.closest("#menu")) closeMenus(); });
  function renderMenu() {
    menuBar.textContent = "";
    menuModel.forEach((top, t) => {
      const wrap = document.createElement("div");
      wrap.className = "top";
      const head = document.createElement("button");
      head.textContent = label(top.text);
      head.setAttribute("aria-haspopup", "menu");
      head.setAttribute("role", "menuitem");
      const items = document.createElement("div");
      items.className = "items";
      items.setAttribute("role", "menu");
      items.setAttribute("aria-label", label(top.text));
      head.addEventListener("click", () => {
        const open = wrap.classList.contains("open");
        closeMenus();
        if (!open) { wrap.classList.add("open"); const f = items.querySelector("button:not(:disabled)"); if (f) f.focus(); }
      });
      for (const item of top.items) {
        const b = document.createElement("button");
        const [name, shortcut] = item.text.split("\t");
        const n = document.createElement("span"); n.textContent = label(name).trim() || "\u00a0";
        b.append(n);
        if (shortcut) { const s = document.createElement("span"); s.textContent = shortcut; b.append(s); }
        b.setAttribute("role", item.group ? "menuitemradio" : "menuitem");
        if (item.group) b.setAttribute("aria-checked", item.checked ? "true" : "false");
        b.disabled = !!item.grayed || item.id === 0;
        b.dataset.id = item.id;
        b.addEventListener("click", () => { closeMenus(); command(item.id, 0); canvas.focus(); });
        items.append(b);
      }
      items.addEventListener("keydown", (e) => {
        const list = [...items.querySelectorAll("button:not(:disabled)")];
        const at = list.indexOf(document.activeElement);
        if (e.key === "ArrowDown") { list[(at + 1) % list.length].focus(); e.preventDefault(); }
        if (e.key === "ArrowUp") { list[(at - 1 + list.length) % list.length].focus(); e.preventDefault(); }
        if (e.key === "Escape") { closeMenus(); head.focus(); }
      });
      wrap.append(head, items);
      menuBar.append(wrap);
    });
  }
  function command(id, button) {
    startAudio();
    if (!core || busy) return;
    keyLog.push([core._zw_passes(), button ? "button" : "command", button || id]);
    core._zw_command(id, button);
  }

  // ---- dialogs from templates (dialog units to pixels as the classic 8-point font has them)
  const DU_X = 1.5, DU_Y = 1.625;
  let dialogControls = new Map(), dialogArea = null, dialogTitle = null, dialogReturn = null;
  let labels = { ok: "OK", cancel: "Cancel", yes: "Yes", no: "No" };
  function sendDialog(id) {
    if (!core || busy) return;
    core._zw_dialog_command(id);
  }
  dialog.addEventListener("cancel", (e) => { e.preventDefault(); sendDialog(2); });
  dialogBody.addEventListener("submit", (e) => {
    e.preventDefault();
    const def = [...dialogControls.values()].find((c) => c.dataset.default === "1" && !c.disabled);
    sendDialog(def ? Number(def.dataset.id) : 1);
  });

  // ---- the host the module calls
  const host = {
    create(title, width, height) { document.title = title; canvas.width = width; canvas.height = height; fitScale(); },
    present(rgba, width, height) {
      if (stats.firstFrameMs < 0) stats.firstFrameMs = performance.now();
      stats.presents++;
      if (!image || image.width !== width || image.height !== height) {
        canvas.width = width; canvas.height = height;
        image = context.createImageData(width, height);
      }
      image.data.set(rgba);
      context.putImageData(image, 0, 0);
    },
    menuClear() { menuModel = []; },
    menuEntry(top, position, id, bytes, grayed, group, checked) {
      const t = text(bytes);
      if (top < 0) menuModel[position] = { text: t, items: [] };
      else menuModel[top].items[position] = { text: t, id, grayed, group, checked };
    },
    menuDone() {
      // The language in force, from the mark of the language entries (English 40025,
      // Swedish 40026).
      const all = menuModel.flatMap((m) => m.items);
      const sv = all.find((i) => i.id === 40026 && i.checked);
      const en = all.find((i) => i.id === 40025 && i.checked);
      if (sv || en) { swedish = !!sv; document.documentElement.lang = swedish ? "sv" : "en"; }
      renderMenu();
    },
    button(handle, bytes) {
      let b = panel.querySelector(`button[data-handle="${handle}"]`);
      if (!b) {
        b = document.createElement("button");
        b.dataset.handle = handle;
        b.addEventListener("click", () => { command(0, handle); canvas.focus(); });
        panel.append(b);
      }
      b.textContent = label(text(bytes)).replace(/\s+/g, " ").trim();
    },
    fullScreen(on) { return setFullScreen(!!on); },
    close() { say(lang().ended); },
    audioPass(samples, frames, rate) {
      if (!audio || audio.state !== "running") return;
      const buffer = audio.createBuffer(2, frames, rate);
      const l = buffer.getChannelData(0), r = buffer.getChannelData(1);
      for (let i = 0; i < frames; i++) { l[i] = samples[2 * i] / 32768; r[i] = samples[2 * i + 1] / 32768; }
      const source = audio.createBufferSource();
      source.buffer = buffer;
      source.connect(audio.destination);
      const now = audio.currentTime;
      if (nextTime < now + 0.02 || nextTime > now + 0.5) nextTime = now + 0.08;
      source.start(nextTime);
      nextTime += frames / rate;
    },
    music(playing) { musicWanted = !!playing; if (playing) playMusic(); else stopMusic(); },
    openTab(url) {
      if (!/^https?:\/\//i.test(url)) return 0;
      const tab = window.open(url, "_blank");
      if (!tab) {
        // Blocked: said in the page, with the address to open by hand.
        notice.textContent = lang().popup;
        const a = document.createElement("a");
        a.href = url; a.target = "_blank"; a.rel = "noopener"; a.textContent = url;
        notice.append(a);
        return 1;  // the page has told the player; no second message
      }
      tab.opener = null;
      host.opened.push(url);
      return 1;
    },
    opened: [],
    fetchForm: async function (verb, path, header, body, timeoutMs, out, capacity) {
      busy = true;
      let status = 0, reply = new Uint8Array(0);
      const controller = new AbortController();
      const timer = setTimeout(() => controller.abort(), timeoutMs);
      try {
        const colon = header.indexOf(":");
        const headers = colon > 0 ? { [header.slice(0, colon).trim()]: header.slice(colon + 1).trim() } : {};
        const response = await fetch(new URL(path, location.origin), { method: verb, headers, body, signal: controller.signal, cache: "no-store" });
        reply = new Uint8Array(await response.arrayBuffer());
        status = response.status;
        if (status < 200 || status > 299) reply = new TextEncoder().encode(response.statusText || String(status));
      } catch (e) {
        status = 0;
        reply = new TextEncoder().encode(String(e && e.name || e));
      } finally {
        clearTimeout(timer);
        busy = false;
      }
      reply = reply.subarray(0, Math.max(0, capacity - 8));
      core.HEAP32[out >> 2] = status;
      core.HEAP32[(out >> 2) + 1] = reply.length;
      core.HEAPU8.set(reply, out + 8);
    },
    dialogOpen(id, width, height, closeBox) {
      dialogReturn = document.activeElement;
      dialogControls = new Map();
      dialogBody.textContent = "";
      dialogTitle = document.createElement("h2");
      dialogTitle.className = "title";
      dialogTitle.id = "dialog-title";
      dialog.setAttribute("aria-labelledby", "dialog-title");
      dialog.dataset.id = id;
      dialogArea = document.createElement("div");
      dialogArea.className = "area";
      dialogArea.style.width = Math.round(width * DU_X) + "px";
      dialogArea.style.height = Math.round(height * DU_Y) + "px";
      dialogBody.append(dialogTitle, dialogArea);
    },
    dialogControl(id, kind, x, y, w, h, style, bytes) {
      let el;
      const t = label(text(bytes));
      if (kind === 0) { el = document.createElement("div"); el.textContent = t; el.style.whiteSpace = "pre-wrap"; }
      else if (kind === 1) { el = document.createElement("fieldset"); const lg = document.createElement("legend"); lg.textContent = t; el.append(lg); el.setAttribute("role", "group"); }
      else if (kind === 2) {
        el = document.createElement(style & 1 ? "textarea" : "input");
        if (!(style & 1)) el.type = style & 64 ? "password" : "text";
        if (style & 2) el.readOnly = true;
        el.value = t;
        el.autocomplete = style & 64 ? "current-password" : "off";
      } else {
        el = document.createElement("button");
        el.type = kind === 4 ? "submit" : "button";
        el.textContent = t;
        if (kind === 4) el.dataset.default = "1";
        el.addEventListener("click", (e) => { e.preventDefault(); sendDialog(id); });
      }
      el.dataset.id = id;
      el.dataset.kind = kind;
      Object.assign(el.style, { left: x * DU_X + "px", top: y * DU_Y + "px", width: w * DU_X + "px", height: h * DU_Y + "px" });
      dialogControls.set(id, el);
      dialogArea.append(el);
    },
    dialogShown() {
      // Each edit is labelled by the group box around it.
      const boxes = [...dialogControls.values()].filter((c) => c.dataset.kind === "1");
      for (const c of dialogControls.values()) {
        if (c.dataset.kind !== "2") continue;
        const r = c.style;
        const at = (s) => parseFloat(s);
        const box = boxes.find((b) => at(b.style.left) <= at(r.left) && at(b.style.top) <= at(r.top) &&
          at(b.style.left) + at(b.style.width) >= at(r.left) + at(r.width) &&
          at(b.style.top) + at(b.style.height) >= at(r.top) + at(r.height));
        if (box) c.setAttribute("aria-label", box.querySelector("legend").textContent.replace(/:\s*$/, ""));
      }
      if (!dialog.open) dialog.showModal();
      if (!dialog.contains(document.activeElement)) {
        const first = dialog.querySelector("input, textarea, button:not(:disabled)");
        if (first) first.focus();
      }
    },
    dialogTitle(bytes) { dialogTitle.textContent = text(bytes); },
    dialogSetText(id, bytes) {
      const el = dialogControls.get(id);
      if (!el) return;
      const t = text(bytes);
      if (el.dataset.kind === "2") el.value = t;
      else if (el.dataset.kind === "1") el.querySelector("legend").textContent = label(t);
      else el.textContent = label(t);
    },
    dialogGetText(id) {
      const el = dialogControls.get(id);
      if (!el) return { bytes: new Uint8Array(0), unsendable: false };
      return encode(el.dataset.kind === "2" ? el.value : el.textContent);
    },
    dialogLimit(id, chars) { const el = dialogControls.get(id); if (el && el.dataset.kind === "2") el.maxLength = chars; },
    dialogFocus(id) { const el = dialogControls.get(id); if (el) setTimeout(() => el.focus(), 0); },
    dialogEnable(id, on) { const el = dialogControls.get(id); if (el) el.disabled = !on; },
    dialogClose() {
      dialog.close();
      dialogControls = new Map();
      (dialogReturn && dialogReturn.isConnected && dialogReturn !== document.body ? dialogReturn : canvas).focus();
    },
    messageLabels(ok, cancel, yes, no) { labels = { ok, cancel, yes, no }; },
    messageBox(bytes, captionBytes, buttons) {
      busy = true;
      return new Promise((resolve) => {
        const back = document.activeElement;
        document.getElementById("message-title").textContent = text(captionBytes);
        document.getElementById("message-text").textContent = text(bytes);
        const row = document.getElementById("message-buttons");
        row.textContent = "";
        const choices = buttons === 0 ? [[labels.ok, 0]] : buttons === 1 ? [[labels.ok, 0], [labels.cancel, 1]]
          : [[labels.yes, 2], [labels.no, 3]];
        const finish = (answer) => {
          messageDialog.removeEventListener("cancel", onCancel);
          messageDialog.close();
          busy = false;
          if (back && back.isConnected) back.focus(); else canvas.focus();
          resolve(answer);
        };
        const onCancel = (e) => { e.preventDefault(); finish(buttons === 0 ? 0 : buttons === 1 ? 1 : 3); };
        messageDialog.addEventListener("cancel", onCancel);
        for (const [name, answer] of choices) {
          const b = document.createElement("button");
          b.textContent = label(name);
          b.addEventListener("click", () => finish(answer));
          row.append(b);
        }
        messageDialog.showModal();
        row.firstChild.focus();
      });
    },
  };

  // ---- the passes: one each 40 ms of page time, driven by the animation frames
  // What the benchmark reads: the first picture's time after navigation, and the main
  // thread's time in the passes (the picture to the canvas and the sound included).
  const stats = { firstFrameMs: -1, passes: 0, passMs: 0, presents: 0 };
  // ---- gamepads: the Gamepad API's "standard" layout, read once an animation frame; which
  // key a control makes is the core's (zw_pad_*). padLog: [pass, pad, what, index, value].
  const PAD_BUTTONS = [0, 8, 9, 12, 13, 14, 15];  // A, Back, Start, d-pad up, down, left, right
  const pads = new Map();
  const padLog = [];
  function pollPads() {
    if (!core || busy || !navigator.getGamepads) return;
    const seen = new Set();
    for (const pad of navigator.getGamepads()) {
      if (!pad || !pad.connected || pad.mapping !== "standard") continue;
      seen.add(pad.index);
      let known = pads.get(pad.index);
      if (!known) {
        known = { buttons: PAD_BUTTONS.map(() => false), axes: [0, 0] };
        pads.set(pad.index, known);
      }
      PAD_BUTTONS.forEach((b, i) => {
        const down = !!(pad.buttons[b] && pad.buttons[b].pressed);
        if (down === known.buttons[i]) return;
        known.buttons[i] = down;
        padLog.push([core._zw_passes(), pad.index, "button", i, down ? 1 : 0]);
        core._zw_pad_button(pad.index, i, down ? 1 : 0);
      });
      for (let a = 0; a < 2; a++) {
        const v = Math.max(-32768, Math.min(32767, Math.round((pad.axes[a] || 0) * 32767)));
        if (v === known.axes[a]) continue;
        known.axes[a] = v;
        padLog.push([core._zw_passes(), pad.index, "axis", a, v]);
        core._zw_pad_axis(pad.index, a, v);
      }
    }
    for (const index of [...pads.keys()]) {
      if (seen.has(index)) continue;
      pads.delete(index);
      padLog.push([core._zw_passes(), index, "gone", 0, 0]);
      core._zw_pad_gone(index);
    }
  }

  function frame(now) {
    pollPads();
    if (core && !busy) {
      const before = core._zw_passes();
      const t0 = performance.now();
      core._zw_frame(now);
      // A pass waiting for a message box is suspended: nothing of the module is called then.
      const ran = busy ? 0 : core._zw_passes() - before;
      if (ran > 0) { stats.passes += ran; stats.passMs += performance.now() - t0; }
    }
    requestAnimationFrame(frame);
  }
  document.addEventListener("visibilitychange", () => {
    if (audio) { if (document.hidden) audio.suspend(); else audio.resume(); }
    if (core && !busy) core._zw_hidden(document.hidden ? 1 : 0);
  });
  // Leaving the page ends the program as closing the window does: the play time is written.
  window.addEventListener("pagehide", () => { if (core && !busy) core._zw_close(); });
  window.addEventListener("pageshow", (e) => { if (e.persisted) location.reload(); });

  // A game of its own each time; ?seed=N plays the game the simulator plays with --seed N.
  const asked = new URLSearchParams(location.search).get("seed");
  const seed = asked !== null && /^[0-9]{1,10}$/.test(asked) && Number(asked) < 2 ** 32
    ? Number(asked) : crypto.getRandomValues(new Uint32Array(1))[0];
  window.zavelle = { keyLog, padLog, host, seed, stats, get passes() { return core ? core._zw_passes() : 0; },
                     get sound() { return { context: audio ? audio.state : "none", music: !!musicSource, musicLoaded: !!musicBuffer }; } };
  const wasm = game.dataset.wasm;
  ZavelleCore({ host, locateFile: (name) => (name.endsWith(".wasm") ? wasm : name) }).then((m) => {
    core = m;
    core._zw_start(seed);
    // The module's own bytes (from the cache: the name carries the content's hash) as the
    // program's file, whose checksum the registration reports; beside the first frames.
    fetch(wasm).then((r) => r.arrayBuffer())
      .then((data) => core.FS.writeFile("/zavelle-core.wasm", new Uint8Array(data)))
      .catch(() => { /* the registration then reports no program file */ });
    canvas.focus();
    requestAnimationFrame(frame);
  });
})();
