# Types of the quorvel package (see help(quorvel) for what each function does).
from typing import Any, Dict, Literal, Optional, Sequence, Tuple, Union, overload

import numpy as np
import numpy.typing as npt
import pandas

ArrayLike = npt.ArrayLike

__version__: str

class ConvergenceWarning(RuntimeWarning): ...

@overload
def tails(x: int, y: int, n1: int, n2: int, *, threads: Optional[int] = ...,
          classic: bool = ..., test: Optional[Literal["predictive", "binomial"]] = ...,
          dispersion: Optional[float] = ...) -> Tuple[float, float]: ...
@overload
def tails(x: pandas.Series, y: Union[pandas.Series, ArrayLike], n1: ArrayLike, n2: ArrayLike, *,
          threads: Optional[int] = ..., classic: bool = ...
          ) -> Tuple[pandas.Series, pandas.Series]: ...
@overload
def tails(x: ArrayLike, y: ArrayLike, n1: ArrayLike, n2: ArrayLike, *,
          threads: Optional[int] = ..., classic: bool = ...,
          test: Optional[Literal["predictive", "binomial"]] = ...,
          dispersion: Union[None, float, Literal["tagwise", "common"]] = ...,
          groups: Optional[Sequence[Sequence[Any]]] = ...
          ) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]: ...

@overload
def interval(x: int, significance: float, n1: int, n2: int, *, threads: Optional[int] = ...,
             classic: bool = ..., test: Optional[Literal["predictive", "binomial"]] = ...,
             dispersion: Optional[float] = ...) -> Tuple[int, int]: ...
@overload
def interval(x: ArrayLike, significance: ArrayLike, n1: ArrayLike, n2: ArrayLike, *,
             threads: Optional[int] = ..., classic: bool = ...,
             test: Optional[Literal["predictive", "binomial"]] = ..., dispersion: Optional[float] = ...
             ) -> Tuple[npt.NDArray[np.int64], npt.NDArray[np.int64]]: ...

def table(first: Any = ..., second: Any = ..., /, *, x: Any = ..., y: Any = ...,
          significance: Optional[float] = ..., fdr: Optional[float] = ...,
          n1: Optional[int] = ..., n2: Optional[int] = ...,
          norm: Optional[Literal["total", "upper-quartile", "upper_quartile", "tmm"]] = ...,
          min_count: int = ..., round: bool = ...,
          join: Optional[Literal["inner", "outer"]] = ...,
          threads: Optional[int] = ..., classic: bool = ...,
          test: Optional[Literal["predictive", "binomial"]] = ...,
          dispersion: Union[None, float, Literal["tagwise", "common"]] = ...,
          groups: Optional[Sequence[Sequence[Any]]] = ...
          ) -> Union[pandas.DataFrame, Dict[str, npt.NDArray[Any]]]: ...

# Tables in pieces (quorvel.pieces).
PairTable = Dict[str, npt.NDArray[Any]]
def pairs(x: ArrayLike, y: ArrayLike, *, round: bool = ...) -> PairTable: ...
def add_pairs(first: Any, second: Any) -> PairTable: ...
def bh_qvalues(p: ArrayLike, weights: ArrayLike, *, threads: Optional[int] = ...
               ) -> npt.NDArray[np.float64]: ...
def table_sizes(p: Any, *, n1: Optional[int] = ..., n2: Optional[int] = ...,
                norm: Optional[str] = ..., pieces: Any = ...) -> Dict[str, Union[int, float]]: ...
def pair_table(p: Any, sizes: Dict[str, Union[int, float]], *, significance: Optional[float] = ...,
               fdr: Optional[float] = ..., norm: Optional[str] = ..., min_count: int = ...,
               threads: Optional[int] = ..., classic: bool = ...) -> Dict[str, Any]: ...
