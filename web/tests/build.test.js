// @vitest-environment node
// The production build: the seven page files, their hashed names, and how they refer
// to one another.
import { execFile } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

const run = promisify(execFile);
const webDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const viteBin = path.join(webDir, 'node_modules', 'vite', 'bin', 'vite.js');
const scratch = mkdtempSync(path.join(os.tmpdir(), 'zelk-web-build-'));

function build(outDir, env = {}) {
  return run(process.execPath, [viteBin, 'build', '--outDir', outDir, '--emptyOutDir'], {
    cwd: webDir,
    env: { ...process.env, ...env },
  });
}

afterAll(() => rmSync(scratch, { recursive: true, force: true }));

describe('npm run build output', () => {
  const outDir = path.join(scratch, 'dist');
  let assets;
  const read = (name) => readFileSync(path.join(outDir, name), 'utf8');
  const one = (pattern) => {
    const found = assets.filter((name) => pattern.test(name));
    expect(found, String(pattern)).toHaveLength(1);
    return found[0];
  };

  beforeAll(async () => {
    await build(outDir);
    assets = readdirSync(path.join(outDir, 'assets'));
  }, 60000);

  it('holds exactly the two pages and five hashed assets', () => {
    expect(readdirSync(outDir).sort()).toEqual(['assets', 'index.html', 'overlay.html']);
    expect(assets).toHaveLength(5);
    for (const pattern of [
      /^main-[\w-]+\.js$/,
      /^overlay-[\w-]+\.js$/,
      /^main-[\w-]+\.css$/,
      /^overlay-[\w-]+\.css$/,
      /^messageLines-[\w-]+\.js$/,
    ]) {
      one(pattern);
    }
  });

  it.each([
    ['index.html', 'main'],
    ['overlay.html', 'overlay'],
  ])('%s loads its script and style sheet and preloads the shared module by absolute path', (page, name) => {
    const html = read(page);
    const script = one(new RegExp(`^${name}-[\\w-]+\\.js$`));
    const style = one(new RegExp(`^${name}-[\\w-]+\\.css$`));
    const shared = one(/^messageLines-[\w-]+\.js$/);
    expect(html).toMatch(new RegExp(`<script type="module"[^>]* src="/assets/${script}"`));
    expect(html).toMatch(new RegExp(`<link rel="stylesheet"[^>]* href="/assets/${style}"`));
    expect(html).toMatch(new RegExp(`<link rel="modulepreload"[^>]* href="/assets/${shared}"`));
    // Every reference is one of the built files.
    const refs = [...html.matchAll(/(?:src|href)="([^"]+)"/g)].map((m) => m[1]);
    expect(refs.sort()).toEqual([`/assets/${script}`, `/assets/${style}`, `/assets/${shared}`].sort());
  });

  it.each(['main', 'overlay'])('the %s script imports the shared module by its relative hashed name', (name) => {
    const script = read(`assets/${one(new RegExp(`^${name}-[\\w-]+\\.js$`))}`);
    const shared = one(/^messageLines-[\w-]+\.js$/);
    const imports = [...script.matchAll(/from\s*"([^"]+)"/g)].map((m) => m[1]);
    expect(imports).toEqual([`./${shared}`]);
  });

  it('keeps the translation tables in the shared module, not in the page scripts', () => {
    const shared = read(`assets/${one(/^messageLines-[\w-]+\.js$/)}`);
    expect(shared).toContain('Русский');
    expect(shared).toContain('Example pilot');
    for (const name of ['main', 'overlay']) {
      expect(read(`assets/${one(new RegExp(`^${name}-[\\w-]+\\.js$`))}`)).not.toContain('Example pilot');
    }
  });

  it('the shared module carries all of itself: the server API client, the message lines, the demo call', () => {
    const shared = read(`assets/${one(/^messageLines-[\w-]+\.js$/)}`);
    const exported = shared.match(/export\s*\{([^}]*)\}\s*;?\s*$/);
    expect(exported, 'an export list at the end').not.toBeNull();
    const names = exported[1].split(',').map((entry) => entry.trim().split(/\s+as\s+/).at(-1));
    for (const name of ['serverApi', 'apiRequest', 'ApiError', 'liveFeedUrl', 'renderCallMessage', 'splitMessageLines', 'demoCall', 'showDemoAlert', 'translate', 'commands', 'elementById']) {
      expect(names).toContain(name);
    }
    // Their bodies, not only their names.
    expect(shared).toContain('/api/zelk');
    expect(shared).toContain('/auth/discord/poll');
    expect(shared).toContain('message-line latest');
    expect(shared).toContain('Two fighters are attacking me near Tavessa');
  });

  it('is reproducible: a second build gives the same names', async () => {
    const again = path.join(scratch, 'again');
    await build(again);
    expect(readdirSync(path.join(again, 'assets')).sort()).toEqual([...assets].sort());
  }, 60000);
});

describe('build settings', () => {
  it.each(['http://zelk.vorn.example', 'zelk.vorn.example'])(
    'refuses a default server address %j that is not https',
    async (value) => {
      await expect(
        build(path.join(scratch, 'refused'), { VITE_DEFAULT_SERVER_URL: value }),
      ).rejects.toMatchObject({ stderr: expect.stringContaining('VITE_DEFAULT_SERVER_URL') });
    },
    60000,
  );
});
