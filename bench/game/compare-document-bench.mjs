// Prints both sides of the document benchmark with their ratios and the goals.
// Usage: node compare-document-bench.mjs OURS.json YJS.json
import { readFileSync } from 'node:fs'

const [oursPath, yjsPath] = process.argv.slice(2)
const ours = JSON.parse(readFileSync(oursPath, 'utf8'))
const yjs = JSON.parse(readFileSync(yjsPath, 'utf8'))

const rows = [
  ['bytes per update', ours.updateBytesMean, yjs.updateBytesMean, 'B', 1],
  ['whole-state bytes', ours.stateBytes, yjs.stateBytes, 'B', 1],
  ['whole-state encode', ours.stateEncodeMs, yjs.stateEncodeMs, 'ms', null],
  ['whole-state apply', ours.stateApplyMs, yjs.stateApplyMs, 'ms', 0.5],
  ['receiver applies every update', ours.receiverApplyAllUpdatesMs, yjs.receiverApplyAllUpdatesMs, 'ms', null],
  ['fold vs Yjs reading its array', ours.foldMs, yjs.readArrayMs, 'ms', 1],
  ['state vector bytes', ours.stateVectorBytes, yjs.stateVectorBytes, 'B', null],
  [`diff after ${ours.missedUpdates} lost updates`, ours.diffBytes, yjs.diffBytes, 'B', null],
  [`that diff, vector to answer`, ours.diffMs, yjs.diffMs, 'ms', null],
  ['round when both agree', ours.roundAgreeMs, yjs.roundAgreeMs, 'ms', null],
]
const pad = (text, n) => String(text).padEnd(n)
console.log(`${ours.events} events, ${ours.updates} updates; Yjs ${yjs.yjsVersion}`)
console.log(pad('', 32) + pad('hearthlark', 14) + pad('yjs', 14) + pad('ratio', 8) + 'goal')
let met = true
for (const [name, a, b, unit, goal] of rows) {
  const ratio = a / b
  const ok = goal === null || (goal === 1 ? ratio <= 1 : ratio <= goal)
  if (goal !== null && !ok) met = false
  console.log(pad(name, 32) + pad(`${a.toFixed(unit === 'B' ? 1 : 3)} ${unit}`, 14) +
    pad(`${b.toFixed(unit === 'B' ? 1 : 3)} ${unit}`, 14) + pad(ratio.toFixed(3), 8) +
    (goal === null ? '' : `<= ${goal} ${ok ? 'met' : 'MISSED'}`))
}
console.log(`parsing the events once (GameDocument on a fresh state): ${ours.parseEventsMs.toFixed(3)} ms; ` +
  `fold ${ours.foldMs.toFixed(3)} ms over ${ours.listLength} events, ${ours.foldLogLines} log lines`)
console.log(`Yjs toJSON of the array: ${yjs.readJsonMs.toFixed(3)} ms`)
console.log(`answer when both agree: ours ${ours.agreeAnswerBytes} B (nothing is sent), Yjs ${yjs.agreeAnswerBytes} B; ` +
  `our round when both agree against our whole-state encode: ${(ours.roundAgreeMs / ours.stateEncodeMs).toFixed(4)}`)
if (!ours.replicasIdentical || !yjs.replicasIdentical || ours.listLength !== yjs.listLength) {
  console.log('replicas differ: the figures are void')
  process.exit(2)
}
process.exit(met ? 0 : 1)
