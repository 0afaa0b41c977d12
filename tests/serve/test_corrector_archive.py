"""A corrector's archive on every front: gascalc-batch, the table endpoint of
gascalc-serve and the Python module give the same vc bits and the same
summary of the comparison with the corrector's own K and Vc."""

import json
import math
import os
import subprocess
import urllib.parse
import urllib.request

import pandas as pd
import pytest

import gascalc

BATCH = os.environ.get("GASCALC_BATCH_EXE", "build/batch/gascalc-batch")
ARCHIVE = os.path.join(os.path.dirname(__file__), "..", "..", "examples",
                       "corrector-archive-cp1251.csv")
ANALYSIS = "den=0.6865,co2=0.35,n2=1.2"


def number(x):
    """A double as gascalc writes it: the shortest form that reads back."""
    text = repr(float(x))
    return text[:-2] if text.endswith(".0") else text


def test_every_front_gives_the_same_vc_and_summary(server):
    with open(ARCHIVE, "rb") as f:
        table = f.read()
    batch = subprocess.run([BATCH, "-j", "3", "--const", ANALYSIS, "-u", "t=C",
                            "--compare", "k=K", "--compare", "vc=Vс", ARCHIVE],
                           capture_output=True, timeout=60)
    assert batch.returncode == 4  # rows beyond the tolerance
    err = batch.stderr.decode()

    query = urllib.parse.urlencode([("const", ANALYSIS), ("unit", "t=C"),
                                    ("compare", "k=K"), ("compare", "vc=Vс")])
    request = urllib.request.Request(server + "/api/v1/table?" + query, data=table,
                                     headers={"Content-Type": "text/csv"})
    with urllib.request.urlopen(request, timeout=60) as answer:
        body = answer.read()
        summary = json.loads(answer.headers["X-Gascalc-Summary"])
    assert body == batch.stdout

    # The module on the same rows, read by pandas.
    a = pd.read_csv(ARCHIVE, sep=";", decimal=",", encoding="cp1251", skiprows=1,
                    na_values=["н/д"])
    r = gascalc.evaluate(a["P абс., МПа"], a["T, °C"], 0.6865, 0.35, 1.2,
                         v=a["Vр, м3"], units={"t": "C"}, threads=2)
    out = pd.read_csv(pd.io.common.BytesIO(batch.stdout), sep=";", encoding="cp1251",
                      skiprows=1, dtype=str, keep_default_na=False)
    vc_batch = [float(x.replace(",", ".")) if x else math.nan for x in out["vc"]]
    assert [x.hex() for x in vc_batch] == [float(x).hex() for x in r["vc"]]

    k_dev = (a["K"] - r["k"]) / r["k"] * 100
    vc_dev = (a["Vс, м3"] - r["vc"]) / r["vc"] * 100
    k = summary["compared"]["k"]
    assert k["rows"] == k_dev.notna().sum() == 333
    assert k["largest"] == k_dev[k_dev.abs().idxmax()]
    assert k["largest_line"] == k_dev.abs().idxmax() + 3  # after the title and the header
    assert k["mean"] == math.fsum(k_dev.dropna()) / k["rows"]
    assert k["beyond_lines"] == [i + 3 for i in k_dev.index[k_dev.abs() > 0.1]] == [119]
    vc = summary["compared"]["vc"]
    assert vc["beyond_lines"] == [119, 198]
    assert summary["vc"] == math.fsum(r["vc"].dropna())
    assert vc["vc_archived"] == math.fsum(a["Vс, м3"][vc_dev.notna()])
    assert summary["v"] == math.fsum(a["Vр, м3"])
    assert summary["v_not_converted"]["without_data"] == math.fsum(a["Vр, м3"][a["K"].isna() & a["P абс., МПа"].isna()])
    assert summary["outside"]["t"] == 1 and summary["without_data"] == 2

    # gascalc-batch's summary says the same figures: sums at their terms'
    # decimals (recomputed volumes to 2), deviations to 4 significant digits.
    def sig(x, sign=True):
        if x == 0:
            return "0"
        places = max(0, 3 - int(f"{abs(x):.3e}".split("e")[1]))
        return ("+" if sign and x > 0 else "") + f"{x:.{places}f}"

    assert (f"k_dev in 333 rows: from {sig(k['lowest'])} % to {sig(k['highest'])} %, mean "
            f"{sig(k['mean'])} %, largest {sig(k['largest'])} % at {ARCHIVE}:119; left out: 2 "
            "without data, 1 outside the limits") in err
    assert f"k_dev: 1 beyond the allowance: {ARCHIVE}:119" in err
    assert k["allowance_low"] == 0.1 + min(abs(0.00005 / a["K"].dropna())) * 100
    assert (f"vc compared in 333 rows: sum vc archived {vc['vc_archived']:.2f} m3, "
            f"recomputed {vc['vc_recomputed']:.2f} m3, difference "
            f"{vc['difference']:.2f} m3, {sig(vc['difference_percent'])} % (the volume-weighted "
            "difference)") in err
    assert (f"sum v {summary['v']:.2f} m3 in all rows; 333 rows computed: sum v "
            f"{summary['v_computed']:.2f} m3, sum vc {summary['vc']:.2f} m3") in err


def test_the_layout_offers_the_comparison_and_gives_the_deviations(server):
    """The preview finds the corrector's K and Vc by their names; with the
    comparison chosen its rows carry the deviations of the result columns."""
    with open(ARCHIVE, "rb") as f:
        table = f.read()

    def layout(*query):
        q = urllib.parse.urlencode([("const", ANALYSIS), ("rows", "1000"), *query])
        request = urllib.request.Request(server + "/api/v1/table/layout?" + q, data=table,
                                         headers={"Content-Type": "text/csv"})
        with urllib.request.urlopen(request, timeout=60) as answer:
            return json.loads(answer.read())

    plain = layout()
    assert plain["comparable"] == [{"quantity": "k", "field": 7, "name": "K"},
                                   {"quantity": "vc", "field": 6, "name": "Vс, м3"}]
    assert plain["inputs"]["v"]["field"] == 5
    assert "k_dev" not in plain["rows"][0]

    rows = layout(("compare", "k=7"), ("compare", "vc=6"))["rows"]
    out = subprocess.run([BATCH, "-q", "--const", ANALYSIS, "--compare", "k=7",
                          "--compare", "vc=6", ARCHIVE], capture_output=True, timeout=60).stdout
    lines = out.decode("cp1251").splitlines()
    names = lines[1].split(";")
    records = [line.split(";") for line in lines[2:]]
    assert len(rows) == len(records) == 336
    for row, fields in zip(rows, records):
        for key in ("vc", "k_dev", "vc_dev"):
            written = fields[names.index(key)]
            got = row[key]
            assert (got is None) == (written == ""), (row["line"], key)
            if got is not None:
                assert got == float(written.replace(",", ".")), (row["line"], key)


HOURS = ("Время;P, МПа;T, K;V, м3;K;Vс, м3\n"
         "01:00;0,5;280;100,0;{k1};{vc1}\n"
         "02:00;0,5;280;50,0;{k2};{vc2}\n"
         "Итого;;;150,0;;{vc_total}\n")
INDEX = ("Время;P, МПа;T, K;Счётчик, м3\n"
         "01:00;0,5;280;123456,1\n02:00;0,5;280;123556,4\n03:00;;;\n"
         "04:00;0,5;280;123757,9\n05:00;0,5;280;123800,0\n06:00;0,5;280;12,5\n")
METER = ("Время;P, МПа;T, K;V, м3\n"
         "01:00;0,5;280;123456,1\n02:00;0,5;280;123556,4\n"
         "03:00;0,5;280;123657,0\n04:00;0,5;280;123757,9\n")


def hours(vc_offset, k_percent):
    """HOURS with the corrector's K off by k_percent and its Vc by vc_offset
    m3, each written as a corrector does (5 and 2 decimals)."""
    r = gascalc.evaluate([0.5, 0.5], 280, 0.7, 1, 1, v=[100.0, 50.0])
    ks = [f"{k * (1 + k_percent / 100):.5f}".replace(".", ",") for k in r["k"]]
    vcs = [round(vc + vc_offset, 2) for vc in r["vc"]]
    return HOURS.format(k1=ks[0], k2=ks[1], vc1=f"{vcs[0]:.2f}".replace(".", ","),
                        vc2=f"{vcs[1]:.2f}".replace(".", ","),
                        vc_total=f"{vcs[0] + vcs[1]:.2f}".replace(".", ","))


@pytest.mark.parametrize("table,args,status,said", [
    # A meter's index, and what each way out of its refusal reads.
    (INDEX, ["-c", "v_index=4"], 1, "v unknown in 2 rows"),
    (METER, [], 2, "read it with -c v_index=4, which takes each row's volume as the "
                   "difference from the row before, or, if it is each row's volume, say so "
                   "with -c v=4"),
    (METER, ["-c", "v=4"], 0, "sum v 494427.4 m3 in all rows"),
    (METER, ["-c", "v_index=4"], 0, "sum v 301.8 m3 in all rows but 1 whose v is unknown"),
    # K 0.07 % off: within the default tolerance, beyond k=0.05.
    (hours(0, 0.07), ["--compare", "k=K"], 0, "k_dev: 0 beyond the allowance"),
    (hours(0, 0.07), ["--compare", "k=K", "--tolerance", "k=0.05"], 4,
     "k_dev: 2 beyond the allowance"),
    # Vc 0.03 m3 off: beyond 0.02 m3, within 0.04 m3; the total row's Vc
    # equals its hours'.
    (hours(0.03, 0), ["--compare", "vc=Vс", "--tolerance", "vc=0.02m3"], 4,
     "vc_dev: 2 beyond the allowance"),
    (hours(0.03, 0), ["--compare", "vc=Vс", "--tolerance", "vc=0.04m3"], 0,
     "total rows' vc against their hours: 1 checked, 1 equal"),
], ids=["index", "meter refused", "meter as volumes", "meter as index", "k default",
        "k=0.05", "vc=0.02m3", "vc=0.04m3"])
def test_verification_options_on_batch_and_the_table_endpoint(server, tmp_path, table, args,
                                                              status, said):
    """gascalc-batch and the table endpoint read the options alike: the same
    rows, and the summary that --summary-json writes is the endpoint's."""
    path = tmp_path / "a.csv"
    path.write_bytes(table.encode("cp1251"))
    summary_file = tmp_path / "summary.json"
    batch = subprocess.run([BATCH, "--const", "den=0.7,co2=1,n2=1", "--summary-json",
                            str(summary_file), *args, str(path)], capture_output=True, timeout=60)
    err = batch.stderr.decode()
    assert batch.returncode == status, err
    assert said in err

    query = [("const", "den=0.7,co2=1,n2=1"), ("summary", "yes")]
    for flag, value in zip(args[::2], args[1::2]):
        query.append(({"-c": "column"}.get(flag, flag[2:]), value))
    request = urllib.request.Request(server + "/api/v1/table?" + urllib.parse.urlencode(query),
                                     data=table.encode("cp1251"),
                                     headers={"Content-Type": "text/csv"})
    if status == 2:
        with pytest.raises(urllib.error.HTTPError) as refused:
            urllib.request.urlopen(request, timeout=60)
        assert refused.value.code == 400
        assert said.replace("-c ", "column=") in refused.value.read().decode()
        return
    with urllib.request.urlopen(request, timeout=60) as answer:
        body = answer.read()
        summary = json.loads(answer.headers["X-Gascalc-Summary"])
    assert body == batch.stdout
    # The same figures, each front naming the file as it read it.
    assert json.loads(summary_file.read_text().replace(str(path), "table")) == summary
