# The extension module under vellix's Python layer.
from typing import Any, Dict, List, Optional, Tuple, Union

__version__: str
ERROR_KINDS: List[str]

# (kind, words, errno) of a failed job.
Failure = Tuple[str, str, int]
Buffer = Union[bytes, bytearray, memoryview]

def check(command: str, options: Dict[str, Any]) -> None: ...
def run(command: str, src: Union[str, Buffer], dst: Optional[str],
        options: Dict[str, Any]) -> Union[Dict[str, Any], Failure]: ...
def pages(src: Union[str, Buffer], page: Optional[int], full: bool,
          options: Dict[str, Any]) -> Union[Dict[str, Any], Failure]: ...
