// The Vortaq extension: a context-menu item on links, and the browser's own downloads above
// a size handed to Vortaq through its native-messaging host, with the cookies the browser
// holds for the URL, the referrer, the browser's user agent and its suggested file name.
"use strict";

if (typeof importScripts === "function") {
  // Chromium's service worker; Firefox loads settings.js before this file.
  importScripts("settings.js");
}

const MENU_ID = "vortaq-download-link";

// The toolbar switch: armed, the next download goes to the browser. Kept in session storage,
// which outlives the background's restarts but not the browser's.
async function passNextArmed() {
  const { passNext } = await api.storage.session.get("passNext");
  return passNext === true;
}

async function setPassNext(armed) {
  await api.storage.session.set({ passNext: armed });
  await api.action.setBadgeText({ text: armed ? "off" : "" });
  await api.action.setTitle({
    title: armed
      ? "The next download goes to the browser. Click: Vortaq takes it again."
      : "Vortaq takes the browser's large downloads. Click: the next one goes to the browser.",
  });
}

function isWebLink(url) {
  return typeof url === "string" && /^https?:\/\//i.test(url);
}

// "name=value; other=value", as a Cookie line carries them; empty when none can be read.
async function cookiesFor(url) {
  try {
    const cookies = await api.cookies.getAll({ url });
    return cookies.map((c) => `${c.name}=${c.value}`).join("; ");
  } catch (error) {
    return "";
  }
}

function baseName(path) {
  if (typeof path !== "string") return "";
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1];
}

async function linkMessage(url, referrer, fileName) {
  return {
    url,
    referrer: isWebLink(referrer) ? referrer : "",
    cookies: await cookiesFor(url),
    userAgent: navigator.userAgent,
    fileName: baseName(fileName),
  };
}

// Vortaq's answer, {ok: true} or {ok: false, error}; a host that cannot be reached is an
// answer too.
async function handOver(message) {
  try {
    const answer = await api.runtime.sendNativeMessage(HOST, message);
    if (answer && answer.ok === true) return { ok: true };
    return { ok: false, error: (answer && answer.error) || "Vortaq gave no answer" };
  } catch (error) {
    return { ok: false, error: String((error && error.message) || error) };
  }
}

async function tell(answer) {
  if (answer.ok) {
    await api.action.setBadgeText({ text: (await passNextArmed()) ? "off" : "" });
    return;
  }
  await api.action.setBadgeText({ text: "!" });
  await api.action.setTitle({ title: `Vortaq did not take the link: ${answer.error}` });
}

function createMenu() {
  api.contextMenus.removeAll(() => {
    api.contextMenus.create({
      id: MENU_ID,
      title: "Download with Vortaq",
      contexts: ["link"],
      targetUrlPatterns: ["http://*/*", "https://*/*"],
    });
  });
}

api.runtime.onInstalled.addListener(createMenu);
api.runtime.onStartup.addListener(createMenu);

// "Download with Vortaq" on a link.
async function downloadLinkFromMenu(info, tab) {
  if (info.menuItemId !== MENU_ID || !isWebLink(info.linkUrl)) return;
  const referrer = info.pageUrl || (tab && tab.url) || "";
  await tell(await handOver(await linkMessage(info.linkUrl, referrer, "")));
}

// The toolbar button.
async function toggleBrowserForNext() {
  await setPassNext(!(await passNextArmed()));
}

// The settings as last read: a download is paused sooner when they need no reading first.
let knownSettings = null;
loadSettings().then((settings) => (knownSettings = settings));
api.storage.onChanged.addListener((changes, area) => {
  if (area === "local") loadSettings().then((settings) => (knownSettings = settings));
});

// A download the browser has begun: Vortaq takes it when it is large enough.
async function takeDownload(item) {
  const url = item.finalUrl || item.url;
  if (item.state !== "in_progress" || !isWebLink(url)) return; // blob:, data: stay here
  const settings = knownSettings ?? (await loadSettings());
  if (!settings.capture) return;
  // A size the browser does not know yet is no size above the limit.
  const size = item.totalBytes > 0 ? item.totalBytes : item.fileSize;
  if (!(size > settings.minMegabytes * 1048576)) return;
  // The switch lets one download go that Vortaq would have taken.
  if (await passNextArmed()) {
    await setPassNext(false);
    return;
  }
  // Paused first: should Vortaq not take it, the browser goes on with its own copy.
  try {
    await api.downloads.pause(item.id);
  } catch (error) {
    // Already complete or gone: nothing to take over.
    return;
  }
  const answer = await handOver(await linkMessage(url, item.referrer, item.filename));
  if (answer.ok) {
    await api.downloads.cancel(item.id);
    await api.downloads.erase({ id: item.id });
  } else {
    await api.downloads.resume(item.id);
  }
  await tell(answer);
}

api.contextMenus.onClicked.addListener(downloadLinkFromMenu);
api.action.onClicked.addListener(toggleBrowserForNext);
api.downloads.onCreated.addListener(takeDownload);
