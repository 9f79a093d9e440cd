// The node side of the benchmark table (bench/NodePeer.cpp starts it once per run): the work of our
// rows done by ethers v6 and by node's fetch. One task per input line, "TASK COUNT [ARGUMENTS…]";
// the answer is "ok NANOSECONDS" for COUNT runs of the task, timed here, or "error WHY".
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import readline from 'node:readline';

const here = path.dirname(fileURLToPath(import.meta.url));
let ethers;
try {
  ethers = createRequire(path.join(here, '../tests/fixtures/gen/package.json'))('ethers');
} catch {
  console.log('error ethers is not installed (run scripts/setup bench)');
  process.exit(0);
}
const { Mnemonic, HDNodeWallet, Wallet, JsonRpcProvider } = ethers;

const phrase = 'test test test test test test test test test test test junk';
const seed = Mnemonic.fromPhrase(phrase).computeSeed();
const signer = new Wallet('0xac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80');
const recipient = '0x3535353535353535353535353535353535353535';

// One provider and wallet per node address and key, as an application keeps them.
const providers = new Map();
function walletOn(url, key) {
  const id = `${url} ${key}`;
  if (!providers.has(id)) {
    const provider = new JsonRpcProvider(url, 31337, { staticNetwork: true, batchMaxCount: 1, cacheTimeout: -1, batchStallTime: 0 });
    providers.set(id, new Wallet(key, provider));
  }
  return providers.get(id);
}

// The swap catalogue's token records of a deBridge answer, ordered as the engine orders them.
const swapLists = new Map();
const stableSymbols = new Set(['USDT', 'USDC', 'USDC.e', 'DAI', 'BUSD']);
const zeroAddress = '0x0000000000000000000000000000000000000000';
const text = (value) => (typeof value === 'string' && value.length > 0 ? value : undefined);
function swapTokenRecords(answer) {
  const tokens = answer && typeof answer.tokens === 'object' && !Array.isArray(answer.tokens) ? answer.tokens : {};
  const records = Object.entries(tokens).map(([address, value]) => {
    const token = value && typeof value === 'object' ? value : {};
    const symbol = text(token.symbol) ?? '';
    const decimals = typeof token.decimals === 'number' && Math.trunc(token.decimals) !== 0 ? Math.trunc(token.decimals) : 18;
    const record = { address, symbol, decimals, name: text(token.name) ?? symbol };
    const logo = text(token.logoURI);
    if (logo && /^https?:\/\//i.test(logo)) record.logoURI = logo;
    return record;
  });
  const collator = new Intl.Collator();
  return records.sort((a, b) => {
    const nativeA = a.address === zeroAddress;
    const nativeB = b.address === zeroAddress;
    if (nativeA !== nativeB) return nativeA ? -1 : 1;
    const stableA = stableSymbols.has(a.symbol);
    const stableB = stableSymbols.has(b.symbol);
    if (stableA !== stableB) return stableA ? -1 : 1;
    return collator.compare(a.symbol, b.symbol);
  });
}

const tasks = {
  swapTokens: (file) => {
    if (!swapLists.has(file)) swapLists.set(file, readFileSync(file, 'utf8'));
    swapTokenRecords(JSON.parse(swapLists.get(file)));
  },
  // Phrase → seed: the BIP-39 PBKDF2 of 2,048 rounds.
  seed: () => Mnemonic.fromPhrase(phrase).computeSeed(),
  // 100 EVM accounts, each derived from the master key along its full path.
  derive100: () => {
    const master = HDNodeWallet.fromSeed(seed);
    for (let i = 0; i < 100; i++) master.derivePath(`m/44'/60'/0'/0/${i}`).address;
  },
  sign1000: async () => {
    for (let nonce = 0; nonce < 1000; nonce++) {
      await signer.signTransaction({
        type: 2, chainId: 1, nonce, gasLimit: 21000n, to: '0x70997970C51812dc3A010C7d01b50e0d17dc79C8',
        value: 1000000000000000000n, maxFeePerGas: 30000000000n, maxPriorityFeePerGas: 1000000000n,
      });
    }
  },
  // A transfer populated by ethers (fee data, nonce, estimate), signed, sent, and its receipt
  // polled every millisecond, as our side polls.
  transfer: async (url, key) => {
    const wallet = walletOn(url, key);
    const tx = await wallet.sendTransaction({ to: recipient, value: 1000n, type: 2 });
    for (;;) {
      if (await wallet.provider.getTransactionReceipt(tx.hash)) return;
      await new Promise((resolve) => setTimeout(resolve, 1));
    }
  },
  balances: async (url, key) => {
    const wallet = walletOn(url, key);
    for (let i = 0; i < 100; i++) await wallet.provider.getBalance(wallet.address);
  },
  // 1,000 sequential JSON-RPC calls with node's fetch (one kept-alive connection).
  fetch1000: async (url) => {
    for (let id = 1; id <= 1000; id++) {
      const response = await fetch(url, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ jsonrpc: '2.0', id, method: 'eth_blockNumber', params: [] }),
      });
      const answer = await response.json();
      if (answer.result === undefined) throw new Error('no result');
    }
  },
};

console.log(`ready ethers ${ethers.version}, node ${process.version}`);
const lines = readline.createInterface({ input: process.stdin });
for await (const line of lines) {
  const [name, countText, ...args] = line.trim().split(/\s+/);
  const task = tasks[name];
  const count = Number(countText);
  if (!task || !(count > 0)) {
    console.log(`error unknown task "${line}"`);
    continue;
  }
  try {
    const start = process.hrtime.bigint();
    for (let i = 0; i < count; i++) await task(...args);
    console.log(`ok ${process.hrtime.bigint() - start}`);
  } catch (error) {
    console.log(`error ${String(error.message ?? error).split('\n')[0]}`);
  }
}
