// The work of bench/EVMBench.cpp done by ethers v6 against the same anvil, for comparison:
//   node bench/evm-ethers.mjs URL transfer|balances KEY RUNS → milliseconds per operation
// A transfer is populated by ethers (fee data, nonce, estimate), signed, broadcast, and its receipt
// polled every millisecond, as the C++ side polls; "balances" is 100 sequential getBalance calls.
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import path from 'node:path';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '../tests/fixtures/gen/package.json'));
const { JsonRpcProvider, Wallet } = require('ethers');

const [url, mode, key, runsText] = process.argv.slice(2);
const runs = Number(runsText);
const provider = new JsonRpcProvider(url, 31337, { staticNetwork: true, batchMaxCount: 1, cacheTimeout: -1, batchStallTime: 0 });
const wallet = new Wallet(key, provider);
const recipient = '0x3535353535353535353535353535353535353535';

const transfer = async () => {
  const tx = await wallet.sendTransaction({ to: recipient, value: 1000n, type: 2 });
  for (;;) {
    const receipt = await provider.getTransactionReceipt(tx.hash);
    if (receipt) return receipt;
    await new Promise((resolve) => setTimeout(resolve, 1));
  }
};
const balances = async () => {
  for (let i = 0; i < 100; i++) await provider.getBalance(wallet.address);
};
const work = mode === 'transfer' ? transfer : balances;

await work(); // warm-up: connection, first block
const start = performance.now();
for (let i = 0; i < runs; i++) await work();
console.log(((performance.now() - start) / runs).toFixed(3));
provider.destroy();
