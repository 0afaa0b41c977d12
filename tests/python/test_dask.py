"""evaluate over a Dask DataFrame, partition by partition, one thread each
(Dask's workers are the parallelism)."""
import dask.dataframe as dd
import numpy as np
import pandas as pd

import gascalc


def results_frame(part):
    """The results of one partition: a frame with the partition's index."""
    return gascalc.evaluate(part["p"], part["t"], part["den"], part["co2"], part["n2"], threads=1)


def test_map_partitions_equals_the_direct_call():
    rng = np.random.default_rng(5)
    n = 4000
    frame = pd.DataFrame({"p": rng.uniform(0.05, 12.5, n), "t": rng.uniform(245, 345, n),
                          "den": 0.7, "co2": 1.0, "n2": rng.uniform(0, 16, n)},
                         index=pd.RangeIndex(100, 100 + n))
    parts = dd.from_pandas(frame, npartitions=6)
    assert parts.npartitions == 6
    got = parts.map_partitions(results_frame).compute(scheduler="threads")
    pd.testing.assert_frame_equal(got, results_frame(frame), check_exact=True)
    pd.testing.assert_index_equal(got.index, frame.index)
    assert 0 < got["in_range"].sum() < n
