// Headless Chromium as the page's tests run it: the machine's chromium, quiet
// and offline but for the test's own server.
import { execFileSync } from 'node:child_process'
import { chromium } from 'playwright-core'

// Chromium's own flags for a quiet, offline run.
const kQuiet = [
  '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync',
]

// A browser with `args` beside the quiet flags (e.g. '--disable-gpu'); in the
// folder `profile` a persistent context (what the offline copy's worker
// needs), without one a plain browser. The rest of `options` go to Playwright
// as they are.
export function launchChromium({ profile, args = [], ...options } = {}) {
  const settings = {
    executablePath: execFileSync('which', ['chromium']).toString().trim(),
    headless: true,
    args: [...args, ...kQuiet],
    // Chromium's sandbox cannot run as root; everyone else keeps it.
    chromiumSandbox: process.getuid() !== 0,
    ...options,
  }
  return profile ? chromium.launchPersistentContext(profile, settings) : chromium.launch(settings)
}
