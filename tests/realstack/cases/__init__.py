"""The cases, in the order the suite runs them: each module registers its own with
@case. To add a case, write an async function of a Context in a module here, decorate
it with @case("name"), and list the module below."""

from cases import (advertisement, gatt, pointer, departures, second_central, secure,  # noqa: F401
                   adapter_choice, disruptions, latency)
