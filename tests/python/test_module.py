import _dorvi_qev


def test_version():
    assert _dorvi_qev.version() == "2.0.1"
