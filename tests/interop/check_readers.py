"""The SNIRF and BIDS exports of lumetra-convert read back by the readers researchers use.

Run with Debian's /usr/bin/python3 (python3-mne, python3-h5py):
  check_readers.py LUMETRA_CONVERT LUMETRA_GENERATE [unittest options]
The BIDS validator is taken from $LUMETRA_BIDS_VALIDATOR or the build folder; without it the
validator's cases are skipped (./test installs it).
"""
import csv
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import h5py
import mne
import numpy as np

CONVERT = GENERATE = VALIDATOR = None
ROWS = 3000  # long enough for the generator's event marks
PERIOD_MS = 100


def run(args, env=None, check=True):
    p = subprocess.run([CONVERT] + args, capture_output=True, text=True, env=env)
    if check and p.returncode != 0:
        raise AssertionError(f"lumetra-convert {' '.join(args)} -> {p.returncode}\n{p.stderr}")
    return p


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


def zizi_env():
    # The separation tool runs when a PATH entry names MATLAB; ours needs no runtime.
    env = dict(os.environ)
    env["PATH"] = env.get("PATH", "") + ":/opt/MATLAB-not-needed"
    return env


class Dump:
    """--dump and --info of the same run: the values every export is checked against."""

    def __init__(self, dump_path, info_text):
        with open(dump_path, newline="") as f:
            rows = list(csv.reader(f))
        header, body = rows[0], np.array(rows[1:], dtype=np.float64)
        self.col = {name: i for i, name in enumerate(header)}
        self.values = body
        self.info = {}
        for line in info_text.splitlines():
            key, _, value = line.partition(": ")
            self.info[key] = value

    def series(self, block, v):
        # %.9g of a float: back to the float, then widened as the exporter widens it.
        return self.values[:, self.col[f"b{block}_v{v}"]].astype(np.float32).astype(np.float64)

    def field(self, name):
        return self.values[:, self.col[name]]

    def marks(self, kind):
        out = {}
        for key, value in self.info.items():
            if key.startswith(kind):
                out[int(key[len(kind):])] = [int(x) for x in value.split()]
        return out


def expected_annotations(d):
    """(onset, duration, name) of every event, pairing each start with the first end at or after
    it and before the next start, and the reset marks."""
    period = PERIOD_MS / 1000
    out = []
    starts, ends = d.marks("StartMark"), d.marks("EndMark")
    for n, s in starts.items():
        e = list(ends.get(n, []))
        for i, at in enumerate(s):
            nxt = s[i + 1] if i + 1 < len(s) else None
            while e and e[0] < at:
                e.pop(0)
            until = at
            if e and (nxt is None or e[0] < nxt):
                until = e.pop(0)
            out.append((at * period, (until - at) * period, str(n)))
    flags = d.field("b0_flag").astype(np.int64)
    for r in np.nonzero(flags & 0x8000)[0]:
        out.append((r * period, 0.0, "reset"))
    return sorted(out)


# name, generated inputs [(format, channel)], options, listed channels (1-based; 0 = average),
# whether the surface region is exported as short channels, after ZIZI.
CASES = [
    ("wearable with companions", [("wearable", 1), ("wearable", 2), ("wearable", 3)], ["--ave", "5"], [1, 2, 3], True, False),
    ("wearable channel 3 alone", [("wearable", 3)], [], [3], True, False),
    ("model 1", [("model1", 1)], ["--ave", "3"], [1, 2, 3, 4], True, False),
    ("model 2 differential", [("model2", 1)], ["--differential", "--ave", "7"], [1, 2, 3, 4, 5], True, False),
    ("model 3 average", [("model3", 1)], ["--average"], [0], False, False),
    ("model 4", [("model4", 1)], [], [1, 2], False, False),
    ("model 1 average over channels 2 and 4", [("model1", 1)], ["--average", "--channels", "2,4"], [0], True, False),
    ("wearable after ZIZI", [("wearable", 1), ("wearable", 2)], ["--zizi"], [1, 2], False, True),
]


class Recording:
    """Generates the inputs of a case once and keeps them in a folder of their own."""

    def __init__(self, root, name, inputs, seed=7):
        self.dir = os.path.join(root, name.replace(" ", "-"))
        os.makedirs(self.dir, exist_ok=True)
        self.files = []
        for fmt, ch in inputs:
            path = os.path.join(self.dir, f"{fmt}-ch{ch}.csv")
            subprocess.run([GENERATE, "--format", fmt, "--channel", str(ch), "--rows", str(ROWS),
                            "--period", str(PERIOD_MS), "--seed", str(seed), "-o", path], check=True)
            self.files.append(path)

    def args(self):
        out = [self.files[0]]
        for f in self.files[1:]:
            out += ["--add", f]
        return out


class SnirfReaders(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="lumetra-snirf-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def export(self, name, base_args, env=None):
        snirf = os.path.join(self.tmp, name.replace(" ", "-") + ".snirf")
        dump = snirf + ".dump.csv"
        p = run(base_args + ["--snirf", snirf, "--dump", dump, "--info", "--force"], env=env)
        return snirf, Dump(dump, p.stdout)

    def check_structure(self, f, d, groups, short, zizi):
        n = len(d.values)
        self.assertEqual(f["formatVersion"][()], b"1.1")
        self.assertTrue(h5py.check_string_dtype(f["formatVersion"].dtype).length is None, "variable-length strings")
        tags = f["nirs/metaDataTags"]
        start = d.info["StartTime"]  # yyyy/mm/dd hh:nn:ss
        self.assertEqual(tags["MeasurementDate"][()].decode(), start[:10].replace("/", "-"))
        self.assertEqual(tags["MeasurementTime"][()].decode(), start[11:])
        for key, value in {"LengthUnit": "mm", "TimeUnit": "s", "FrequencyUnit": "Hz",
                           "DeviceID": d.info["DeviceID"]}.items():
            self.assertEqual(tags[key][()].decode(), value, key)
        time = f["nirs/data1/time"][()]
        self.assertEqual(time.shape, (n,))
        np.testing.assert_array_equal(time, np.arange(n) * PERIOD_MS / 1000)
        ts = f["nirs/data1/dataTimeSeries"]
        self.assertEqual(ts.dtype, np.float64)
        self.assertEqual(ts.shape, (n, 2 * groups * (2 if short else 1)))
        ml = f["nirs/data1/measurementList1"]
        for key in ("sourceIndex", "detectorIndex", "wavelengthIndex", "dataType", "dataTypeIndex"):
            self.assertEqual(ml[key].shape, (), key)
            self.assertEqual(ml[key].dtype, np.int32, key)
        self.assertEqual(ml["dataType"][()], 99999)
        self.assertEqual(ml["dataUnit"][()], b"M")
        self.assertEqual(f["nirs/probe/wavelengths"].shape, (2,))
        labels = [f[f"nirs/data1/measurementList{i + 1}/dataTypeLabel"][()] for i in range(ts.shape[1])]
        self.assertEqual(set(labels), {b"HbO", b"HbR"})
        for i, label in enumerate(labels):
            self.assertEqual(f[f"nirs/data1/measurementList{i + 1}/wavelengthIndex"][()], 1 if label == b"HbO" else 2)
        self.assertEqual([f[f"nirs/aux{a}/name"][()] for a in (1, 2, 3)], [b"ACCEL_X", b"ACCEL_Y", b"ACCEL_Z"])
        for a, g in zip((1, 2, 3), ("gx", "gy", "gz")):
            self.assertEqual(f[f"nirs/aux{a}/dataUnit"][()], b"g")
            np.testing.assert_array_equal(f[f"nirs/aux{a}/dataTimeSeries"][()][:, 0],
                                          d.field(g).astype(np.float32).astype(np.float64))
        data2 = [f[f"nirs/data2/measurementList{i + 1}/dataTypeLabel"][()] for i in range(2 * groups)]
        self.assertEqual(data2, [b"HbT", b"StO2"] * groups)
        self.assertEqual("data3" in f["nirs"], zizi)
        self.assertEqual("data4" in f["nirs"], zizi)

    def check_values(self, f, d, channels, short, zizi, differential):
        def block(c):
            src = 8 if c == 0 else c - 1
            return src + (18 if differential else 9)

        ts = f["nirs/data1/dataTimeSeries"][()]
        col = 0
        for c in channels:
            pairs = [(0, 1)] + ([(4, 5)] if short else [])
            for oxy, deoxy in pairs:
                np.testing.assert_array_equal(ts[:, col], d.series(block(c), oxy) / 1000)
                np.testing.assert_array_equal(ts[:, col + 1], d.series(block(c), deoxy) / 1000)
                col += 2
        d2 = f["nirs/data2/dataTimeSeries"][()]
        for k, c in enumerate(channels):
            np.testing.assert_array_equal(d2[:, 2 * k], d.series(block(c), 2) / 1000)
            np.testing.assert_array_equal(d2[:, 2 * k + 1], d.series(block(c), 3) * 100)
        if zizi:
            for data, first in (("data3", 6), ("data4", 8)):
                z = f[f"nirs/{data}/dataTimeSeries"][()]
                for k, c in enumerate(channels):
                    np.testing.assert_array_equal(z[:, 2 * k], d.series(block(c), first) / 1000)
                    np.testing.assert_array_equal(z[:, 2 * k + 1], d.series(block(c), first + 1) / 1000)

    def check_stims(self, f, d):
        got = []
        for key in f["nirs"]:
            if key.startswith("stim"):
                data = f[f"nirs/{key}/data"][()]
                self.assertEqual(data.shape[1], 3)
                np.testing.assert_array_equal(data[:, 2], 1)
                name = f[f"nirs/{key}/name"][()].decode()
                got += [(round(r[0], 6), round(r[1], 6), name) for r in data]
        want = [(round(o, 6), round(du, 6), n) for o, du, n in expected_annotations(d)]
        self.assertEqual(sorted(got), want)

    def check_mne(self, snirf, d, channels, short, differential):
        raw = mne.io.read_raw_snirf(snirf, preload=True, verbose="error")
        groups = len(channels)
        names = []
        for k in range(1, groups + 1):
            names += [f"S{k}_D{k} hbo", f"S{k}_D{k} hbr"]
            if short:
                names += [f"S{k}_D{groups + k} hbo", f"S{k}_D{groups + k} hbr"]
        self.assertEqual(raw.ch_names, names)
        self.assertAlmostEqual(raw.info["sfreq"], 1000 / PERIOD_MS)
        start = d.info["StartTime"]
        self.assertEqual(raw.info["meas_date"].strftime("%Y/%m/%d %H:%M:%S"), start)
        is_short = mne.preprocessing.nirs.short_channels(raw.info)
        self.assertEqual(list(is_short), [int(n.split("_D")[1].split()[0]) > groups for n in names])
        src = lambda c: (8 if c == 0 else c - 1) + (18 if differential else 9)
        data = raw.get_data()
        self.assertEqual(data.shape[1], len(d.values))
        row = 0
        for c in channels:
            for oxy, deoxy in [(0, 1)] + ([(4, 5)] if short else []):
                np.testing.assert_allclose(data[row], d.series(src(c), oxy) / 1000, rtol=0, atol=1e-15)
                np.testing.assert_allclose(data[row + 1], d.series(src(c), deoxy) / 1000, rtol=0, atol=1e-15)
                row += 2
        want = expected_annotations(d)
        self.assertEqual(sorted((round(a["onset"], 6), a["description"]) for a in raw.annotations),
                         sorted((round(o, 6), n) for o, _, n in want))

    def test_recordings(self):
        for name, inputs, options, channels, short, zizi in CASES:
            with self.subTest(name):
                rec = Recording(self.tmp, name, inputs)
                snirf, d = self.export(name, rec.args() + options, env=zizi_env() if zizi else None)
                self.assertGreater(len(expected_annotations(d)), 0, "the recording holds marks")
                differential = "--differential" in options
                with h5py.File(snirf, "r") as f:
                    self.check_structure(f, d, len(channels), short, zizi)
                    self.check_values(f, d, channels, short, zizi, differential)
                    self.check_stims(f, d)
                    self.assertEqual(f["nirs/metaDataTags/SubjectID"][()], b"unknown")
                self.check_mne(snirf, d, channels, short, differential)

    def test_result_file_exports_as_saved(self):
        rec = Recording(self.tmp, "result", [("wearable", 1), ("wearable", 2)])
        saved = os.path.join(rec.dir, "saved.csv")
        run(rec.args() + ["--ave", "3", "-o", saved])
        snirf, d = self.export("result file", [saved, "--subject", "P7"])
        with h5py.File(snirf, "r") as f:
            self.check_structure(f, d, 2, True, False)
            self.check_values(f, d, [1, 2], True, False, False)
            self.check_stims(f, d)
            self.assertEqual(f["nirs/metaDataTags/SubjectID"][()], b"P7")
            self.assertEqual(f["nirs/metaDataTags/SourceFile"][()], b"saved.csv")
        self.check_mne(snirf, d, [1, 2], True, False)

    def test_existing_file_needs_force(self):
        rec = Recording(self.tmp, "existing", [("model4", 1)])
        target = os.path.join(rec.dir, "out.snirf")
        with open(target, "w") as f:
            f.write("keep")
        p = run(rec.args() + ["--snirf", target], check=False)
        self.assertEqual(p.returncode, 1)
        self.assertIn(target, p.stderr)
        self.assertEqual(read(target), "keep")
        run(rec.args() + ["--snirf", target, "--force"])
        with h5py.File(target, "r") as f:
            self.assertEqual(f["formatVersion"][()], b"1.1")


class Usage(unittest.TestCase):
    def test_usage_errors(self):
        tmp = tempfile.mkdtemp(prefix="lumetra-usage-")
        try:
            rec = Recording(tmp, "usage", [("model4", 1)])
            x = rec.files[0]
            bids = os.path.join(tmp, "ds")
            cases = [
                ("subject without an export", [x, "--subject", "a"]),
                ("task without --bids", [x, "--snirf", os.path.join(tmp, "a.snirf"), "--task", "t"]),
                ("--bids without --task", [x, "--bids", bids, "--subject", "a"]),
                ("--bids without --subject", [x, "--bids", bids, "--task", "t"]),
                ("subject label with a dash", [x, "--bids", bids, "--subject", "a-b", "--task", "t"]),
                ("task label with an underscore", [x, "--bids", bids, "--subject", "a", "--task", "t_1"]),
                ("run not a number", [x, "--bids", bids, "--subject", "a", "--task", "t", "--run", "x1"]),
                ("--snirf without a file", [x, "--snirf"]),
            ]
            for name, args in cases:
                with self.subTest(name):
                    p = run(args, check=False)
                    self.assertEqual(p.returncode, 2, p.stderr)
                    self.assertFalse(os.path.exists(bids))
        finally:
            shutil.rmtree(tmp, ignore_errors=True)


class Bids(unittest.TestCase):
    """Several recordings of several subjects into one folder make one valid dataset."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="lumetra-bids-")
        cls.ds = os.path.join(cls.tmp, "dataset")
        wear = Recording(cls.tmp, "wear", [("wearable", 1), ("wearable", 2)])
        wear_alone = Recording(cls.tmp, "wear-alone", [("wearable", 1)], seed=8)
        model1 = Recording(cls.tmp, "model1", [("model1", 1)], seed=9)
        model3 = Recording(cls.tmp, "model3", [("model3", 1)], seed=10)
        saved = os.path.join(cls.tmp, "saved.csv")
        run(wear.args() + ["--ave", "3", "-o", saved])
        cls.exports = [
            (wear.args(), ["--subject", "01", "--task", "rest", "--run", "1"]),
            # Another layout for the same subject: its own acquisition label.
            (wear_alone.args(), ["--subject", "01", "--task", "rest", "--run", "2"]),
            (model1.args() + ["--ave", "5"], ["--subject", "02", "--session", "pre", "--task", "walk"]),
            (model3.args() + ["--average"], ["--subject", "02", "--session", "post", "--task", "walk"]),
            ([saved], ["--subject", "03", "--task", "rest"]),
            (wear.args() + ["--zizi"], ["--subject", "04", "--task", "rest"]),
        ]
        for inputs, labels in cls.exports:
            run(inputs + ["--bids", cls.ds] + labels, env=zizi_env())

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def recordings(self):
        out = []
        for folder, _, files in os.walk(self.ds):
            out += [os.path.join(folder, f) for f in files if f.endswith("_nirs.snirf")]
        return sorted(out)

    def test_files_of_each_recording(self):
        snirfs = self.recordings()
        self.assertEqual(len(snirfs), len(self.exports))
        self.assertIn(os.path.join(self.ds, "sub-01", "nirs", "sub-01_task-rest_acq-1chshort_run-2_nirs.snirf"), snirfs)
        participants = read(os.path.join(self.ds, "participants.tsv")).split()
        self.assertEqual(participants, ["participant_id", "sub-01", "sub-02", "sub-03", "sub-04"])
        for snirf in snirfs:
            with self.subTest(os.path.basename(snirf)):
                base = snirf[: -len("_nirs.snirf")]
                raw = mne.io.read_raw_snirf(snirf, verbose="error")
                with open(base + "_channels.tsv") as f:
                    channels = list(csv.DictReader(f, delimiter="\t"))
                nirs = [c for c in channels if c["type"] != "ACCEL"]
                self.assertEqual([c["name"] for c in nirs], raw.ch_names)
                self.assertEqual([c["type"] for c in nirs], ["NIRSCWHBO" if n.endswith("hbo") else "NIRSCWHBR" for n in raw.ch_names])
                self.assertEqual([c["component"] for c in channels if c["type"] == "ACCEL"], ["x", "y", "z"])
                sidecar = json.loads(read(base + "_nirs.json"))
                self.assertEqual(sidecar["NIRSChannelCount"], len(raw.ch_names))
                self.assertEqual(sidecar["SamplingFrequency"], raw.info["sfreq"])
                self.assertEqual(sidecar["ACCELChannelCount"], 3)
                with open(base + "_events.tsv") as f:
                    events = list(csv.DictReader(f, delimiter="\t"))
                self.assertEqual(sorted((round(float(e["onset"]), 6), e["trial_type"]) for e in events),
                                 sorted((round(a["onset"], 6), a["description"]) for a in raw.annotations))
                with h5py.File(snirf, "r") as f:
                    subject = os.path.basename(snirf).split("_")[0][4:]
                    self.assertEqual(f["nirs/metaDataTags/SubjectID"][()].decode(), subject)

    def test_no_replacement_without_force(self):
        inputs, labels = self.exports[0]
        snirf = os.path.join(self.ds, "sub-01", "nirs", "sub-01_task-rest_run-1_nirs.snirf")
        before = read(snirf, "rb")
        p = run(inputs + ["--ave", "9", "--bids", self.ds] + labels, check=False)
        self.assertEqual(p.returncode, 1)
        self.assertIn("use --force", p.stderr)
        self.assertEqual(read(snirf, "rb"), before)

    def test_force_replaces_a_recording_under_its_names(self):
        inputs, labels = self.exports[1]  # the one with its own acquisition label
        snirf = os.path.join(self.ds, "sub-01", "nirs", "sub-01_task-rest_acq-1chshort_run-2_nirs.snirf")
        before = read(snirf, "rb")
        run(inputs + ["--ave", "11", "--bids", self.ds, "--force"] + labels)
        self.assertEqual(len(self.recordings()), len(self.exports))
        self.assertNotEqual(read(snirf, "rb"), before)

    def test_validator_reports_no_error(self):
        if not VALIDATOR:
            self.skipTest("no bids-validator installed (./test installs it into the build folder)")
        p = subprocess.run([VALIDATOR, "--json", self.ds], capture_output=True, text=True)
        report = json.loads(p.stdout)
        errors = [(e["key"], [f["file"]["relativePath"] for f in e["files"]][:5]) for e in report["issues"]["errors"]]
        self.assertEqual(errors, [])


if __name__ == "__main__":
    CONVERT, GENERATE = sys.argv[1], sys.argv[2]
    configured = sys.argv[3] if len(sys.argv) > 3 else ""
    env_validator = os.environ.get("LUMETRA_BIDS_VALIDATOR", "")
    VALIDATOR = next((v for v in (env_validator, configured) if v and os.access(v, os.X_OK)), None)
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
