// What the page scripts name, read from their sources: every element id they look up
// is in their page's HTML, and every command, event and window label is one of the
// page–native contract (config/contract.json) or a shell command granted to the page.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const webDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const configDir = path.join(webDir, '..', 'config');
const contract = JSON.parse(readFileSync(path.join(configDir, 'contract.json'), 'utf8'));
const permissions = JSON.parse(readFileSync(path.join(configDir, 'permissions.json'), 'utf8'));

const pages = [
  ['index.html', 'main'],
  ['overlay.html', 'overlay'],
];

/** The page's entry script, as its HTML names it. */
function entryOf(html) {
  const scripts = [...html.matchAll(/<script type="module" src="\/([^"]+)"/g)].map((m) => m[1]);
  expect(scripts).toHaveLength(1);
  return path.join(webDir, scripts[0]);
}

/** The entry and every module it reaches through relative imports, with their text. */
function modulesFrom(entry) {
  const found = new Map();
  const visit = (file) => {
    if (found.has(file)) return;
    const text = readFileSync(file, 'utf8');
    found.set(file, text);
    for (const m of text.matchAll(/(?:\bfrom\s*|\bimport\s*\(?\s*)['"](\.{1,2}\/[^'"]+\.js)['"]/g)) {
      visit(path.resolve(path.dirname(file), m[1]));
    }
  };
  visit(entry);
  return found;
}

// Comments may name what they like.
function code(text) {
  return text.replace(/\/\*[\s\S]*?\*\//g, '').replace(/(^|[^:])\/\/.*$/gm, '$1');
}

/** The first argument of every call of the function, as written. */
function firstArguments(text, name) {
  const calls = new RegExp(`(?<![.\\w])(?<!function\\s+)${name}\\(\\s*([^,)]*)`, 'g');
  return [...code(text).matchAll(calls)].map((m) => m[1].trim());
}

const relative = (file) => path.relative(webDir, file);
const camelCase = (name) => name.replace(/-([a-z0-9])/g, (_m, c) => c.toUpperCase());

const commandNames = contract.commands.map((c) => c.name);
const eventKeys = contract.events.map(camelCase);
const shellCommandsFor = (label) =>
  permissions.grants.filter((g) => g.windows.includes(label)).flatMap((g) => g.commands);

describe.each(pages)('%s', (page, label) => {
  const html = readFileSync(path.join(webDir, page), 'utf8');
  const modules = modulesFrom(entryOf(html));
  // The body alone: the head's style sheets would be fetched.
  const body = html.match(/<body>([\s\S]*)<\/body>/);
  const markup = new DOMParser().parseFromString(`<body>${body?.[1] ?? ''}</body>`, 'text/html');

  it('reaches its scripts through the shared module', () => {
    expect([...modules.keys()].map(relative)).toContain('src/shared/messageLines.js');
  });

  it('has an element for every id its scripts look up', () => {
    const missing = [];
    for (const [file, text] of modules) {
      for (const arg of firstArguments(text, 'elementById')) {
        if (file.endsWith(path.join('shared', 'view.js'))) continue;
        const literal = arg.match(/^'([^']+)'$/);
        if (!literal) missing.push(`${relative(file)}: elementById(${arg}) is not a literal id`);
        else if (!markup.getElementById(literal[1])) missing.push(`${relative(file)}: #${literal[1]}`);
      }
    }
    expect(missing).toEqual([]);
  });

  it('looks elements up only through elementById', () => {
    const others = [];
    for (const [file, text] of modules) {
      if (file.endsWith(path.join('shared', 'view.js'))) continue;
      if (/getElementById\(|querySelector(All)?\(\s*['"`]#/.test(code(text))) others.push(relative(file));
    }
    expect(others).toEqual([]);
  });

  it('invokes only commands of the contract and shell commands granted to its window', () => {
    const shellCommands = shellCommandsFor(label);
    const unknown = [];
    for (const [file, text] of modules) {
      for (const arg of firstArguments(text, 'invoke')) {
        const named = arg.match(/^commands\.(\w+)$/);
        const literal = arg.match(/^'([^']+)'$/);
        if (named && commandNames.includes(named[1])) continue;
        if (literal && shellCommands.includes(literal[1])) continue;
        // The bridge's own wrapper passes its parameter on.
        if (arg === 'command' && file.endsWith(path.join('shared', 'bridge.js'))) continue;
        unknown.push(`${relative(file)}: invoke(${arg})`);
      }
    }
    expect(unknown).toEqual([]);
  });

  it('listens to and emits only events of the contract, to windows of the contract', () => {
    const unknown = [];
    for (const [file, text] of modules) {
      if (file.endsWith(path.join('shared', 'bridge.js'))) continue;
      for (const arg of firstArguments(text, 'listenEvent')) {
        const named = arg.match(/^events\.(\w+)$/);
        if (!named || !eventKeys.includes(named[1])) unknown.push(`${relative(file)}: listenEvent(${arg})`);
      }
      for (const m of code(text).matchAll(/(?<![.\w])emitEventTo\(\s*([^,)]*),\s*([^,)]*)/g)) {
        const labelOk = /^windowLabels\.(\w+)$/.exec(m[1].trim());
        const eventOk = /^events\.(\w+)$/.exec(m[2].trim());
        if (!labelOk || !contract.windows.includes(labelOk[1]) || !eventOk || !eventKeys.includes(eventOk[1])) {
          unknown.push(`${relative(file)}: emitEventTo(${m[1]}, ${m[2]})`);
        }
      }
    }
    expect(unknown).toEqual([]);
  });
});

describe('the contract file', () => {
  it('names the not-yet-built commands among its commands, each once', () => {
    expect(new Set(commandNames).size).toBe(commandNames.length);
    for (const name of contract.commandsNotYetBuilt) expect(commandNames).toContain(name);
  });

  it('holds every window label of the configuration', () => {
    const configured = JSON.parse(readFileSync(path.join(configDir, 'windows.json'), 'utf8'));
    const labels = [...configured.map((w) => w.label), ...permissions.grants.flatMap((g) => g.windows)];
    for (const label of labels) expect(contract.windows).toContain(label);
  });

  it.each([
    ['commands', 'no_such_command'],
    ['events', 'noSuchEvent'],
    ['windowLabels', 'settings'],
  ])('%s.%s is refused where it is used', async (table, key) => {
    const names = await import('../src/shared/contract.js');
    expect(() => names[table][key]).toThrow(`no such name in the page–native contract: ${key}`);
  });
});
