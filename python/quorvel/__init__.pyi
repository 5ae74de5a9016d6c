# Types of the quorvel package (see help(quorvel) for what each function does).
from typing import Any, Dict, Literal, Optional, Tuple, Union, overload

import numpy as np
import numpy.typing as npt
import pandas

ArrayLike = npt.ArrayLike

class ConvergenceWarning(RuntimeWarning): ...

@overload
def tails(x: int, y: int, n1: int, n2: int, *, threads: Optional[int] = ...,
          classic: bool = ..., test: Optional[Literal["predictive", "binomial"]] = ...,
          dispersion: Optional[float] = ...) -> Tuple[float, float]: ...
@overload
def tails(x: ArrayLike, y: ArrayLike, n1: ArrayLike, n2: ArrayLike, *,
          threads: Optional[int] = ..., classic: bool = ...,
          test: Optional[Literal["predictive", "binomial"]] = ..., dispersion: Optional[float] = ...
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
          test: Optional[Literal["predictive", "binomial"]] = ..., dispersion: Optional[float] = ...
          ) -> Union[pandas.DataFrame, Dict[str, npt.NDArray[Any]]]: ...
