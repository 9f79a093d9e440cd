// The work of bench/KeysBench.cpp done by ethers v6 in node, for comparison (run by scripts/bench
// when node and the fixture generators' packages are installed):
//   phrase → seed, 100 EVM accounts from a seed, 1,000 signed type-2 transactions.
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import path from 'node:path';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '../tests/fixtures/gen/package.json'));
const { Mnemonic, HDNodeWallet, Wallet, version } = require('ethers');

const phrase = 'test test test test test test test test test test test junk';

// Median of `runs` timings of one call, in microseconds, after a warm-up.
async function measure(name, runs, work) {
  for (let i = 0; i < Math.min(3, runs); i++) await work();
  const times = [];
  for (let i = 0; i < runs; i++) {
    const start = process.hrtime.bigint();
    await work();
    times.push(Number(process.hrtime.bigint() - start) / 1000);
  }
  times.sort((a, b) => a - b);
  console.log(`${name.padEnd(32)} ${times[Math.floor(runs / 2)].toFixed(1).padStart(14)} us`);
}

console.log(`ethers ${version}, node ${process.version}`);
await measure('phrase to seed/ethers', 200, () => Mnemonic.fromPhrase(phrase).computeSeed());
const seed = Mnemonic.fromPhrase(phrase).computeSeed();
await measure('derive 100 EVM accounts/ethers', 10, () => {
  const master = HDNodeWallet.fromSeed(seed);
  for (let i = 0; i < 100; i++) master.derivePath(`m/44'/60'/0'/0/${i}`).address;
});
const wallet = new Wallet('0xac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80');
await measure('sign 1000 type-2 txs/ethers', 5, async () => {
  for (let nonce = 0; nonce < 1000; nonce++) {
    await wallet.signTransaction({
      type: 2, chainId: 1, nonce, gasLimit: 21000n, to: '0x70997970C51812dc3A010C7d01b50e0d17dc79C8',
      value: 1000000000000000000n, maxFeePerGas: 30000000000n, maxPriorityFeePerGas: 1000000000n,
    });
  }
});
