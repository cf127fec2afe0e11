// What web/tools/serve.mjs refuses: names that lead out of its folder (links
// to elsewhere too), requests for another host, and what it sends with every
// answer: the page's own Content-Security-Policy with frame-ancestors, and
// no referrer. A small folder of its own stands for the page.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs'
import { request } from 'node:http'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { serve } from '../tools/serve.mjs'

const kPolicy = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'"
const kPage = `<!doctype html><meta http-equiv="Content-Security-Policy" content="${kPolicy}"><title>t</title>`

let folder
let server

before(async () => {
  folder = mkdtempSync(join(tmpdir(), 'tessarine-serve-'))
  const root = join(folder, 'page')
  const outside = join(folder, 'outside')
  mkdirSync(root)
  mkdirSync(outside)
  writeFileSync(join(root, 'index.html'), kPage)
  writeFileSync(join(root, 'page.js'), 'export {}\n')
  writeFileSync(join(outside, 'secret.txt'), 'not for the page\n')
  writeFileSync(join(outside, 'secret.txt.gz'), 'not for the page either\n')
  // Links out of the folder, to a file and to a folder, and one within it.
  symlinkSync(join(outside, 'secret.txt'), join(root, 'secret.txt'))
  symlinkSync(outside, join(root, 'elsewhere'))
  symlinkSync('/etc/passwd', join(root, 'passwd'))
  symlinkSync(join(root, 'page.js'), join(root, 'same.js'))
  // A compressed copy that is a link out: never sent in place of the file.
  writeFileSync(join(root, 'data.txt'), 'the page\'s own\n')
  symlinkSync(join(outside, 'secret.txt.gz'), join(root, 'data.txt.gz'))
  mkdirSync(join(root, 'sub'))
  server = await serve(root)
})

after(async () => {
  await server?.close()
  if (folder) rmSync(folder, { recursive: true, force: true })
})

// A raw request: `host` as the Host header (null: none at all).
function get(path, { host, headers = {} } = {}) {
  const { port } = new URL(server.url)
  return new Promise((resolve, reject) => {
    const sent = request({ host: '127.0.0.1', port, path, headers, setHost: host === undefined }, (response) => {
      const chunks = []
      response.on('data', (chunk) => chunks.push(chunk))
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers,
        body: Buffer.concat(chunks).toString('utf8') }))
    })
    sent.on('error', reject)
    if (host) sent.setHeader('Host', host)
    sent.end()
  })
}

test('only the folder\'s own regular files are served: a link out of it is not found', async () => {
  const cases = [
    // path, status, body (when 200)
    ['/', 200, kPage],
    ['/page.js', 200, 'export {}\n'],
    ['/same.js', 200, 'export {}\n'],
    ['/secret.txt', 404],
    ['/passwd', 404],
    ['/elsewhere', 404],
    ['/elsewhere/secret.txt', 404],
    ['/elsewhere%2fsecret.txt', 404],
    ['/..%2foutside%2fsecret.txt', 404],
    ['/sub', 404],
    ['/nothing.js', 404],
  ]
  for (const [path, status, body] of cases) {
    const answer = await get(path)
    assert.equal(answer.status, status, path)
    if (body !== undefined) assert.equal(answer.body, body, path)
    assert.doesNotMatch(answer.body, /not for the page|root:/, path)
  }
  const data = await get('/data.txt', { headers: { 'Accept-Encoding': 'gzip' } })
  assert.equal(data.status, 200)
  assert.equal(data.headers['content-encoding'], undefined)
  assert.equal(data.body, 'the page\'s own\n')
})

test('a request for another host is refused: 421, and 400 without a Host header', async () => {
  const { port } = new URL(server.url)
  for (const [host, status] of [[`127.0.0.1:${port}`, 200], [`localhost:${port}`, 200], [`LOCALHOST:${port}`, 200],
    [`example.org:${port}`, 421], ['example.org', 421], ['127.0.0.1', 421], [`127.0.0.1:${Number(port) + 1}`, 421],
    [`attacker.example.org.127.0.0.1.nip.example:${port}`, 421], [null, 400]]) {
    assert.equal((await get('/', { host })).status, status, `Host: ${host}`)
  }
})

test('every answer carries the page\'s own policy with frame-ancestors, and no referrer', async () => {
  for (const path of ['/', '/page.js', '/nothing.js']) {
    const { headers } = await get(path)
    assert.equal(headers['content-security-policy'], `${kPolicy}; frame-ancestors 'self'`, path)
    assert.equal(headers['referrer-policy'], 'no-referrer', path)
    assert.equal(headers['x-content-type-options'], 'nosniff', path)
  }
})
