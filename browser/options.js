"use strict";

const capture = document.getElementById("capture");
const minMegabytes = document.getElementById("minMegabytes");
const saved = document.getElementById("saved");

async function show() {
  const settings = await loadSettings();
  capture.checked = settings.capture;
  minMegabytes.value = String(settings.minMegabytes);
}

async function store() {
  await saveSettings({ capture: capture.checked, minMegabytes: minMegabytes.value || 0 });
  saved.hidden = false;
}

capture.addEventListener("change", store);
minMegabytes.addEventListener("change", store);
show();
