// Counts the 'response' events of the npm package rcon (a Node.js client of the same protocol)
// while a server floods it, and prints how many came and over how long, from the first to the
// last. Arguments: the folder rcon was installed into, the server's port on 127.0.0.1, and how
// many quiet milliseconds after the last response end the count.
'use strict';
const path = require('path');

const [folder, port, quietMs] = process.argv.slice(2);
const Rcon = require(path.join(folder, 'node_modules', 'rcon'));
const client = new Rcon('127.0.0.1', Number(port), 'bench-secret', { tcp: false, challenge: true });

let responses = 0;
let first = 0n;
let last = 0n;
let errors = 0;
client.on('response', () => {
  last = process.hrtime.bigint();
  if (responses++ === 0)
    first = last;
});
client.on('error', () => { ++errors; });

const started = process.hrtime.bigint();
// A timer for every response would cost the client more than the responses do: look now and then.
setInterval(() => {
  const now = process.hrtime.bigint();
  // Before the first response, wait for the flood to begin; after it, for the flood to end.
  const [idle, limitMs] = responses > 0 ? [now - last, Number(quietMs)] : [now - started, 10000];
  if (idle < BigInt(limitMs) * 1_000_000n && now - started < 60_000_000_000n)
    return;
  const seconds = Number(last - first) / 1e9;
  console.log(`responses ${responses} seconds ${seconds} errors ${errors}`);
  process.exit(0);
}, 50);
client.connect();
