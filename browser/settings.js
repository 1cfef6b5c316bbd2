// The extension's settings and how they are kept, shared by the background and the options
// page. Chromium and Firefox both know `chrome`; Firefox's `browser` answers with promises
// in every version, Chromium's `chrome` does in Manifest V3.
"use strict";

const api = globalThis.browser ?? globalThis.chrome;

// The native-messaging host that hands links to the running Vortaq window.
const HOST = "@VORTAQ_HOST_NAME@";

const DEFAULTS = Object.freeze({
  // Take the browser's own downloads above minMegabytes (1 MB = 1,048,576 bytes).
  capture: true,
  minMegabytes: 1,
});

async function loadSettings() {
  const stored = await api.storage.local.get(Object.keys(DEFAULTS));
  const settings = { ...DEFAULTS, ...stored };
  const megabytes = Number(settings.minMegabytes);
  settings.minMegabytes = Number.isFinite(megabytes) && megabytes >= 0 ? megabytes : 1;
  settings.capture = settings.capture !== false;
  return settings;
}

function saveSettings(settings) {
  return api.storage.local.set({
    capture: Boolean(settings.capture),
    minMegabytes: Number(settings.minMegabytes),
  });
}
