// A small static file server for the tests, on 127.0.0.1 and a free port.
// Under /without-NAME/ it serves the same folder as if NAME were missing.
import { createServer } from 'node:http'
import { readFile } from 'node:fs/promises'
import { extname, join, normalize } from 'node:path'

const kTypes = {
  '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.mp4': 'video/mp4',
}

export async function serve(root) {
  const server = createServer(async (request, response) => {
    let path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname)
    let hidden = null
    const without = path.match(/^\/without-([^/]+)(\/.*)$/)
    if (without) [, hidden, path] = without
    if (path.endsWith('/')) path += 'index.html'
    const name = normalize(path).replace(/^(\.\.[/\\])+/, '')
    try {
      if (name.endsWith(`/${hidden}`)) throw new Error('hidden')
      const body = await readFile(join(root, name))
      response.writeHead(200, { 'Content-Type': kTypes[extname(name)] ?? 'application/octet-stream' })
      response.end(body)
    } catch {
      response.writeHead(404)
      response.end()
    }
  })
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  return { url: `http://127.0.0.1:${server.address().port}`, close: () => server.close() }
}
