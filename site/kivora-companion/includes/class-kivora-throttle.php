<?php
/**
 * Per-address rates for what a person does seldom (failed sign-ins,
 * registrations, guest comments, counter hits, refused speech texts). A
 * count lives in the object cache when the site has a persistent one, else
 * in a transient; each count expires with its window.
 */

defined( 'ABSPATH' ) || exit;

final class Kivora_Throttle {

	const GROUP = 'kivora_throttle';

	/** The client's address as the web server saw it (proxies are the site's business: filter it). */
	public static function address() {
		$address = isset( $_SERVER['REMOTE_ADDR'] ) ? (string) $_SERVER['REMOTE_ADDR'] : '';
		return (string) apply_filters( 'kivora_client_address', $address );
	}

	/** Whether the address is exempt from every rate (none is, unless a filter says so). */
	private static function exempt( $address ) {
		return (bool) apply_filters( 'kivora_throttle_exempt', false, $address );
	}

	/**
	 * A count's window starts at its first hit, so a client meets the same
	 * rate whenever it starts.
	 */
	private static function key( $bucket, $address ) {
		return 'kivora_t_' . substr( md5( $bucket . '|' . $address ), 0, 20 );
	}

	/** The count of a key and when its window ends: array( hits, until ). */
	private static function read( $key ) {
		$value = wp_using_ext_object_cache() ? wp_cache_get( $key, self::GROUP ) : get_transient( $key );
		if ( ! is_array( $value ) || count( $value ) !== 2 || (int) $value[1] <= time() ) {
			return array( 0, 0 );
		}
		return array( (int) $value[0], (int) $value[1] );
	}

	private static function add( $key, $seconds ) {
		list( $hits, $until ) = self::read( $key );
		if ( 0 === $hits ) {
			$until = time() + $seconds;
		}
		$value = array( $hits + 1, $until );
		$ttl   = max( 1, $until - time() );
		if ( wp_using_ext_object_cache() ) {
			wp_cache_set( $key, $value, self::GROUP, $ttl );
		} else {
			set_transient( $key, $value, $ttl );
		}
	}

	/** Whether the address has used up the rate $name in its current window. */
	public static function exceeded( $name, $bucket = '' ) {
		$address = self::address();
		if ( self::exempt( $address ) ) {
			return false;
		}
		list( $limit ) = Kivora_Settings::get( 'rate_' . $name );
		return self::read( self::key( $name . $bucket, $address ) )[0] >= $limit;
	}

	/** Counts one hit of $name for the address. */
	public static function hit( $name, $bucket = '' ) {
		$address = self::address();
		if ( self::exempt( $address ) ) {
			return;
		}
		list( , $seconds ) = Kivora_Settings::get( 'rate_' . $name );
		self::add( self::key( $name . $bucket, $address ), $seconds );
	}

	/** Whether the address has counted "count_per_address" hits of this bucket within the counting window. */
	public static function exceeded_count( $bucket ) {
		$address = self::address();
		if ( self::exempt( $address ) ) {
			return false;
		}
		return self::read( self::key( 'count' . $bucket, $address ) )[0] >= Kivora_Settings::get( 'count_per_address' );
	}

	public static function hit_count( $bucket ) {
		$address = self::address();
		if ( self::exempt( $address ) ) {
			return;
		}
		self::add( self::key( 'count' . $bucket, $address ), Kivora_Settings::get( 'count_window' ) );
	}

	/** The 429 answer, with when to come back. */
	public static function refusal( $name, $bucket = '' ) {
		list( , $until ) = self::read( self::key( $name . $bucket, self::address() ) );
		$wait  = max( 1, $until - time() );
		$error = Kivora_Messages::error( 'kivora_too_many_requests', 'طلبات كثيرة من هذا العنوان. حاول مرة أخرى بعد قليل.', 429 );
		$error->add_data( array( 'status' => 429, 'retry_after' => $wait ) );
		return $error;
	}
}
