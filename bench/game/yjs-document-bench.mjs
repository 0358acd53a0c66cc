// The baseline of bench_document: the same workload on Yjs, measured the same way. Four Y.Docs
// append the events one transaction each, every update going to the other three and to a fifth
// that only receives; then the receiver's whole state is encoded and applied to a fresh Y.Doc;
// then a Y.Doc that missed the last 100 updates asks the receiver with its state vector, and a
// replica that agrees does the same.
// Times are process CPU time (user + system), medians of repeated runs, as on our side.
// Prints JSON. Usage: node yjs-document-bench.mjs WORKLOAD [RUNS]
import { readFileSync } from 'node:fs'
import * as Y from 'yjs'

const cpuMs = () => {
  const { user, system } = process.cpuUsage()
  return (user + system) / 1000
}

const [workloadPath, runsText] = process.argv.slice(2)
const runs = Number(runsText ?? 21)
const workload = JSON.parse(readFileSync(workloadPath, 'utf8'))

// Operations far below a millisecond run `repeat` times per sample, so the clock's grain and a
// stray collection do not dominate.
const medianMs = (fn, repeat = 1) => {
  fn()
  const ms = []
  for (let i = 0; i < runs; i++) {
    const start = cpuMs()
    for (let r = 0; r < repeat; r++) fn()
    ms.push((cpuMs() - start) / repeat)
  }
  ms.sort((a, b) => a - b)
  return ms[Math.floor(ms.length / 2)]
}

const docs = Array.from({ length: 5 }, () => new Y.Doc())
const receiver = docs[4]
let updates = 0
let updateBytes = 0
let receiverApplyMs = 0
const sent = []
for (const doc of docs) {
  doc.on('update', (update, origin) => {
    if (origin === 'remote') return
    sent.push(update)
    updates++
    updateBytes += update.length
    for (const other of docs) {
      if (other === doc) continue
      const start = cpuMs()
      Y.applyUpdate(other, update, 'remote')
      if (other === receiver) receiverApplyMs += cpuMs() - start
    }
  })
}
workload.writers.forEach(({ id, record }, i) => docs[i].getMap('players').set(id, record))
const recordUpdates = updates
const recordBytes = updateBytes
receiverApplyMs = 0
for (const { author, event } of workload.events) {
  const list = docs[author].getArray('events')
  docs[author].transact(() => list.push([event]))
}
const eventUpdates = updates - recordUpdates
const eventBytes = updateBytes - recordBytes

const state = Y.encodeStateAsUpdate(receiver)
const same = docs.every((doc) => Buffer.compare(Buffer.from(Y.encodeStateAsUpdate(doc)), Buffer.from(state)) === 0)
const stateEncodeMs = medianMs(() => Y.encodeStateAsUpdate(receiver))
const stateApplyMs = medianMs(() => Y.applyUpdate(new Y.Doc(), state, 'remote'))
const events = receiver.getArray('events')
let length = 0
// The least a fold must do: read the events out of the array.
const readArrayMs = medianMs(() => { length = events.toArray().length }, 20)
const readJsonMs = medianMs(() => { length = events.toJSON().length }, 20)

const missed = 100
const behind = () => {
  const doc = new Y.Doc()
  sent.slice(0, sent.length - missed).forEach((u) => Y.applyUpdate(doc, u, 'remote'))
  return doc
}
// encodeStateAsUpdate decodes the vector it is given, as our side does.
const answer = (asker) => Y.encodeStateAsUpdate(receiver, Y.encodeStateVector(asker))
const lagging = behind()
const diff = answer(lagging)
Y.applyUpdate(lagging, diff, 'remote')
const repaired = Buffer.compare(Buffer.from(Y.encodeStateAsUpdate(lagging)), Buffer.from(state)) === 0
const late = behind()
const diffMs = medianMs(() => answer(late))
const roundAgreeMs = medianMs(() => answer(docs[0]), 20)

console.log(JSON.stringify({
  side: 'yjs',
  yjsVersion: JSON.parse(readFileSync(new URL('./node_modules/yjs/package.json', import.meta.url))).version,
  events: workload.events.length,
  updates: eventUpdates,
  updateBytesMean: eventBytes / Math.max(1, eventUpdates),
  updateBytesTotal: eventBytes,
  stateBytes: state.length,
  stateEncodeMs,
  stateApplyMs,
  receiverApplyAllUpdatesMs: receiverApplyMs,
  readArrayMs,
  readJsonMs,
  stateVectorBytes: Y.encodeStateVector(receiver).length,
  agreeAnswerBytes: answer(docs[0]).length,
  roundAgreeMs,
  missedUpdates: missed,
  diffBytes: diff.length,
  diffMs,
  listLength: length,
  replicasIdentical: same && repaired
}, null, 2))
